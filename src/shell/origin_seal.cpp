/*
 * Keeps a 32-byte key, either random or given, and computes HMAC-SHA256 seals of origin text under
 * it. verify() recomputes the seal and compares it with seals_equal().
 */
#include "shell/origin_seal.h"

#include <sys/random.h>

#include <glib.h>

#include "base/fatal.h"

namespace lumivex::shell {

OriginSeal::OriginSeal() {
  std::size_t filled = 0;
  // getrandom() may return fewer bytes than asked, so filling resumes where it stopped; a zero or
  // failed read ends the process, since no key could be made.
  while (filled < key_.size()) {
    ssize_t n = getrandom(key_.data() + filled, key_.size() - filled, 0);
    if (n <= 0) unrecoverable_stop("no random bytes for the bridge's seal key");
    filled += static_cast<std::size_t>(n);
  }
}

OriginSeal::OriginSeal(const std::array<std::uint8_t, 32>& key) : key_(key) {}

std::string OriginSeal::seal(std::string_view origin) const {
  gchar* digest =
      g_compute_hmac_for_data(G_CHECKSUM_SHA256, key_.data(), key_.size(),
                              reinterpret_cast<const guchar*>(origin.data()), origin.size());
  std::string text = digest;
  g_free(digest);
  return text;
}

bool OriginSeal::verify(std::string_view origin, std::string_view seal) const {
  return seals_equal(this->seal(origin), seal);
}

bool seals_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Differences are ORed over every byte instead of returning at the first mismatch; only a length
  // mismatch returns early.
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return difference == 0;
}

}  // namespace lumivex::shell
