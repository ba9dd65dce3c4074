/*
 * Checks the built-in public root certificates and read_root_authorities, which returns a PEM
 * file's text unchanged or an error that starts with the path.
 */
#include "https_client/root_authorities.h"

#include <fstream>

#include <gtest/gtest.h>

#include "fake_dropbox.h"

namespace lumivex::https {
namespace {

// Counts the times word occurs in text. Each search resumes one byte past the last hit, so
// overlapping matches are counted too.
std::size_t count(std::string_view text, std::string_view word) {
  std::size_t n = 0;
  for (auto at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

TEST(RootAuthorities, BuiltInSetIsThePublicRoots) {
  const auto roots = builtin_root_authorities();
  EXPECT_GT(count(roots, "-----BEGIN CERTIFICATE-----"), 100u);
  EXPECT_EQ(count(roots, "-----BEGIN CERTIFICATE-----"), count(roots, "-----END CERTIFICATE-----"));
  // The built-in text must not mention Lumivex, which keeps any certificate naming the project out
  // of the public set.
  EXPECT_EQ(roots.find("Lumivex"), std::string_view::npos);
}

TEST(RootAuthorities, ReadsAPemFile) {
  const auto& certs = testing::test_certificates();
  auto roots = read_root_authorities(certs.ca_file);
  ASSERT_TRUE(roots) << roots.error();
  EXPECT_EQ(*roots, certs.ca_pem);
}

TEST(RootAuthorities, RefusesMissingAndNonPemFiles) {
  auto missing = read_root_authorities("/nonexistent/ca.pem");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "/nonexistent/ca.pem: No such file or directory (os error 2)");

  // A readable file that holds no PEM block is refused with the path followed by "no certificate".
  const std::string path = testing::test_certificates().ca_file + ".txt";
  std::ofstream(path) << "not a certificate\n";
  auto plain = read_root_authorities(path);
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error(), path + ": no certificate");
}

}  // namespace
}  // namespace lumivex::https
