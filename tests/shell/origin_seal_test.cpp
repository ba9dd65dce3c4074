/*
 * Checks OriginSeal, which turns an origin text into a 64-hex-digit HMAC-SHA256 under a 32-byte
 * key and verifies a claimed seal against it. It also checks seals_equal, a comparison of two seal
 * texts. A default-built sealer gets a key of its own, so two sealers give different seals for one
 * origin.
 */
#include "shell/origin_seal.h"

#include <gtest/gtest.h>

namespace lumivex::shell {
namespace {

TEST(OriginSeal, SealsAreTheHmacOfTheOriginUnderTheKey) {
  std::array<std::uint8_t, 32> key{};
  // The key bytes run 0 to 31, matching the hex key the expected value was computed with.
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i);
  OriginSeal sealer(key);
  // HMAC-SHA256 with key 00 01 .. 1f over "http://127.0.0.1:8000", computed
  // independently (openssl dgst -sha256 -mac HMAC -macopt hexkey:...).
  std::string seal = sealer.seal("http://127.0.0.1:8000");
  EXPECT_EQ(seal.size(), 64u);
  EXPECT_EQ(seal, "a83a3d37f419c0973cb4d0cafa73006dededf0c3efcf3b7e468c38f893ab9518");
  EXPECT_TRUE(sealer.verify("http://127.0.0.1:8000", seal));

  // Each pair must fail: another origin, a seal one digit short or one long, an empty seal, or 64
  // zero digits of the right length.
  const std::pair<std::string, std::string> refused[] = {
      {"http://127.0.0.1:8001", seal},  // another origin
      {"http://127.0.0.1:8000", seal.substr(0, 63)},
      {"http://127.0.0.1:8000", seal + "0"},
      {"http://127.0.0.1:8000", ""},
      {"http://127.0.0.1:8000", std::string(64, '0')},
  };
  for (const auto& [origin, claimed] : refused) {
    EXPECT_FALSE(sealer.verify(origin, claimed)) << origin << " " << claimed;
  }
}

TEST(OriginSeal, SealsAreEqualOnlyWhenTheTextsAre) {
  EXPECT_TRUE(seals_equal("ab12", "ab12"));
  EXPECT_TRUE(seals_equal("", ""));
  EXPECT_FALSE(seals_equal("ab12", "ab13"));
  EXPECT_FALSE(seals_equal("ab12", "ab1"));
  EXPECT_FALSE(seals_equal("", "a"));
}

TEST(OriginSeal, EachSealerHasItsOwnKey) {
  OriginSeal first, second;
  EXPECT_NE(first.seal("http://127.0.0.1:8000"), second.seal("http://127.0.0.1:8000"));
  EXPECT_FALSE(second.verify("http://127.0.0.1:8000", first.seal("http://127.0.0.1:8000")));
  // One sealer gives the same seal each time, also for an empty origin.
  EXPECT_EQ(first.seal(""), first.seal(""));
}

}  // namespace
}  // namespace lumivex::shell
