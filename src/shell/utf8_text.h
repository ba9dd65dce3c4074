// Whether bytes are well-formed UTF-8 (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF), for texts that go to a page as JSON
// strings and must not be mangled on the way. Pure; any thread.
#pragma once

#include <string_view>

namespace lumivex::shell {

bool is_utf8(std::string_view bytes);

}  // namespace lumivex::shell
