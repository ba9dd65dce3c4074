#define PCRE2_CODE_UNIT_WIDTH 8
#include "shell/open_scope.h"

#include <pcre2.h>

#include <fmt/format.h>

namespace lumivex::shell {
namespace {

// C0 controls (line feed, carriage return, tab, NUL, ...), DEL, and the
// Unicode line and paragraph separators (UTF-8 E2 80 A8 / E2 80 A9).
bool holds_control_or_line_break(std::string_view address) {
  for (std::size_t i = 0; i < address.size(); ++i) {
    auto byte = static_cast<unsigned char>(address[i]);
    if (byte < 0x20 || byte == 0x7f) return true;
    if (byte == 0xe2 && i + 2 < address.size() && address[i + 1] == '\x80' &&
        (address[i + 2] == '\xa8' || address[i + 2] == '\xa9')) {
      return true;
    }
  }
  return false;
}

}  // namespace

struct OpenScope::Code {
  pcre2_code* code = nullptr;
  ~Code() { pcre2_code_free(code); }
};

tl::expected<OpenScope, std::string> OpenScope::compile(std::string_view pattern) {
  pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
  if (context == nullptr) return tl::unexpected(std::string("out of memory"));
  // "." must stop at a line feed whatever newline convention PCRE2 was built with.
  pcre2_set_newline(context, PCRE2_NEWLINE_LF);
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   PCRE2_UTF | PCRE2_UCP, &error, &offset, context);
  pcre2_compile_context_free(context);
  if (code == nullptr) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error, message, sizeof message);
    return tl::unexpected(fmt::format("invalid pattern at offset {}: {}", offset,
                                      reinterpret_cast<const char*>(message)));
  }
  auto owned = std::make_shared<Code>();
  owned->code = code;
  return OpenScope(std::string(pattern), std::move(owned));
}

bool OpenScope::matches(std::string_view address) const {
  if (holds_control_or_line_break(address)) return false;
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(code_->code, nullptr);
  if (data == nullptr) return false;
  // Negative results (no match, invalid UTF-8, limits) all refuse.
  int rc = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(address.data()), address.size(), 0,
                       0, data, nullptr);
  pcre2_match_data_free(data);
  return rc >= 0;
}

}  // namespace lumivex::shell
