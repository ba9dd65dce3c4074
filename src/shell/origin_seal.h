// Seals that tie a bridge message to the origin of the frame that sent it.
//
// The engine does not tell the native side which frame posted a script
// message. So each frame's relay, in a script world of its own, asks for the
// seal of its own document's origin once, and the frame's bridge script
// sends that seal with every call. A seal is the HMAC-SHA256 of the origin
// under a key that lives in this process only (a fresh random key per
// OriginSeal), so a page can present only the seals of the origins of its
// own frames, never another origin's. Immutable after construction:
// callable from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace lumivex::shell {

class OriginSeal {
 public:
  OriginSeal();  // with a fresh random key
  explicit OriginSeal(const std::array<std::uint8_t, 32>& key);

  // The seal of `origin`: 64 lower-case hexadecimal digits.
  std::string seal(std::string_view origin) const;
  // Whether `seal` is the seal of `origin`, compared in constant time.
  bool verify(std::string_view origin, std::string_view seal) const;

 private:
  std::array<std::uint8_t, 32> key_;
};

// Whether two seals are the same text, compared in constant time.
bool seals_equal(std::string_view a, std::string_view b);

}  // namespace lumivex::shell
