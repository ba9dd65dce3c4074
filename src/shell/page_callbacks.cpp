#include "shell/page_callbacks.h"

namespace lumivex::shell {

std::string page_value_text(const nlohmann::json& value) {
  // Compact JSON escapes every control character: the text has no line
  // break.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace lumivex::shell
