/*
 * Checks os_error_text's form: the C library's description, then " (os error N)", with Linux's
 * numbers 2 and 21.
 */
#include "base/os_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace lumivex {
namespace {

TEST(OsErrorText, DescriptionThenNumber) {
  EXPECT_EQ(os_error_text(ENOENT), std::string(std::strerror(ENOENT)) + " (os error 2)");
  EXPECT_EQ(os_error_text(EISDIR), std::string(std::strerror(EISDIR)) + " (os error 21)");
}

}  // namespace
}  // namespace lumivex
