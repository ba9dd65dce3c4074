/*
 * Checks that Unix seconds render as 29-character GMT dates, covering epoch zero and a leap day.
 */
#include "http_server/http_date.h"

#include <gtest/gtest.h>

namespace lumivex::http {
namespace {

TEST(HttpDate, FormatsImfFixdate) {
  EXPECT_EQ(format_http_date(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(format_http_date(0), "Thu, 01 Jan 1970 00:00:00 GMT");
  EXPECT_EQ(format_http_date(1709210096), "Thu, 29 Feb 2024 12:34:56 GMT");
}

// Only the length is stable for the current time.
TEST(HttpDate, CurrentDateHasTheFixedLength) { EXPECT_EQ(current_http_date().size(), 29u); }

}  // namespace
}  // namespace lumivex::http
