// libFuzzer target: the /scan query rules (root lookup, decoding,
// normalisation, the allow rule) and their invariants.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ingest/scan_request.h"
#include "base/utf8_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumivex::ingest;
  std::string_view target(reinterpret_cast<const char*>(data), size);
  // A target with no root in its query ends the run.
  auto raw = query_root(target);
  if (!raw) return 0;
  std::string decoded = decode_query_value(*raw);
  if (lumivex::utf8_lossy(decoded) != decoded) std::abort();  // always well-formed UTF-8
  std::string root = normalise_root(decoded);
  if (normalise_root(root) != root) std::abort();  // idempotent
  // The normalised root has no trailing slash unless it is "/" itself.
  if (root.size() > 1 && root.back() == '/') std::abort();
  if (root.find("//") != std::string::npos) std::abort();
  std::string_view rest = root;
  // Walks the slash-separated parts; for "/a/b" they are "", "a" and "b", and none may be "." or
  // "..".
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    if (part == "." || part == "..") std::abort();
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  bool allowed = root_allowed(root);
  // Any allowed root is at least 9 bytes, the length of "/Volumes/", and every root under
  // "/Volumes/" is allowed.
  if (allowed && root.size() < 9) std::abort();
  if (root.starts_with("/Volumes/") && !allowed) std::abort();
  return 0;
}
