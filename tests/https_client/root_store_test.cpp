/*
 * Checks that RootStore::parse accepts the built-in roots and PEM text holding one or more
 * authorities, and refuses text with no usable certificate. It then checks that post trusts only
 * the store it is handed. A given store wins over the root_authorities text in PostOptions and
 * over the SSL_CERT_FILE and CURL_CA_BUNDLE environment settings.
 */
#include "https_client/root_store.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_dropbox.h"
#include "https_client/https_client.h"
#include "https_client/root_authorities.h"

namespace lumivex::https {
namespace {

using testing::FakeDropbox;
using testing::test_certificates;

TEST(RootStore, ParsesTheBuiltInSetAndPemFiles) {
  EXPECT_TRUE(RootStore::parse(builtin_root_authorities()));
  auto fake_roots = RootStore::parse(test_certificates().ca_pem);
  ASSERT_TRUE(fake_roots) << fake_roots.error();
  EXPECT_NE(fake_roots->get(), nullptr);
  // Two authorities in one text.
  auto other = read_root_authorities(test_certificates().other_ca_file);
  ASSERT_TRUE(other);
  // Two PEM files joined by a newline must still parse as one store.
  EXPECT_TRUE(RootStore::parse(test_certificates().ca_pem + "\n" + *other));
}

TEST(RootStore, RefusesTextWithoutUsableCertificates) {
  const std::string& pem = test_certificates().ca_pem;
  const std::vector<std::string> refused = {
      "",
      "not a certificate",
      "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n",
      pem.substr(0, pem.size() / 2),
  };
  // Each of these is refused: nothing at all, plain words, a PEM frame around base64 that is no
  // certificate, and a valid PEM cut in half.
  for (const auto& text : refused) {
    EXPECT_FALSE(RootStore::parse(text)) << text;
  }
  EXPECT_EQ(RootStore::parse("").error(), "no certificate");
}

TEST(RootStore, CallsTrustExactlyTheParsedRoots) {
  FakeDropbox fake;
  const std::string url = fake.base_url() + "/2/files/upload";
  const std::vector<HeaderField> fields = {{"Content-Type", "application/octet-stream"}};

  auto fake_roots = RootStore::parse(test_certificates().ca_pem);
  ASSERT_TRUE(fake_roots);
  PostOptions trusting;
  trusting.root_authorities = "ignored when a store is given";
  trusting.root_store = &*fake_roots;
  // Two posts make two connections. The same store serves both calls, and each call connects on
  // its own.
  for (int call = 0; call < 2; ++call) {
    auto reply = post(url, fields, "abc", trusting);
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(reply->status, 200);
  }
  EXPECT_EQ(fake.connections(), 2);

  auto builtin = RootStore::parse(builtin_root_authorities());
  ASSERT_TRUE(builtin);
  PostOptions public_roots;
  public_roots.root_authorities = test_certificates().ca_pem;  // not read
  public_roots.root_store = &*builtin;
  // Nor do the system's trust settings count.
  ::setenv("SSL_CERT_FILE", test_certificates().ca_file.c_str(), 1);
  ::setenv("CURL_CA_BUNDLE", test_certificates().ca_file.c_str(), 1);
  // The server's certificate chains to the test authority, not to a public root. So this handshake
  // fails even though both environment variables point at the test authority.
  auto refused = post(url, fields, "abc", public_roots);
  ::unsetenv("SSL_CERT_FILE");
  ::unsetenv("CURL_CA_BUNDLE");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().rfind(url + ": Connection Failed", 0), 0u) << refused.error();
  // The count is still two, so the refused call never sent a request.
  EXPECT_EQ(fake.requests().size(), 2u);
}

}  // namespace
}  // namespace lumivex::https
