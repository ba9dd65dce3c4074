/*
 * Validates the listener commands' arguments on top of CommandArgs. Event names are checked by
 * character class; callback numbers and listener ids are integers from 1 to MAX_PAGE_INTEGER, and
 * their refusals name the expected kind.
 */
#include "shell/plugins/listener_args.h"

#include <algorithm>

namespace lumivex::shell {
namespace {

constexpr std::string_view kEventNameRule =
    "an event name: non-empty, only ASCII letters, digits, `-`, `/`, `:` and `_`";

ArgResult<std::uint64_t> positive(const CommandArgs& args, std::string_view member,
                                  std::string_view what) {
  // A missing member keeps the reader's own refusal; only a present but unacceptable value is
  // reworded with `what`.
  return args.integer(member, 1, MAX_PAGE_INTEGER)
      .map([](std::int64_t value) { return static_cast<std::uint64_t>(value); })
      .map_error([&](std::string refusal) {
        // The reader's own text says the range; a page author wants the kind.
        if (args.find(member) == nullptr) return refusal;
        return args.invalid(member, what);
      });
}

}  // namespace

bool is_event_name(std::string_view name) {
  // The check is ASCII only: every byte of a multibyte character falls outside all the ranges, so
  // such a name is refused.
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
  });
}

ArgResult<std::string> read_event_name(const CommandArgs& args, std::string_view member) {
  auto name = args.string(member);
  // A missing or non-string member passes on CommandArgs' own refusal unchanged.
  if (!name) return name;
  if (!is_event_name(*name)) return tl::unexpected(args.invalid(member, kEventNameRule));
  return name;
}

ArgResult<std::uint64_t> read_callback_number(const CommandArgs& args, std::string_view member) {
  return positive(args, member, "a callback number from __LUMIVEX_INTERNALS__.callback()");
}

ArgResult<std::uint64_t> read_listener_id(const CommandArgs& args, std::string_view member) {
  return positive(args, member, "a listener id (a whole number from 1)");
}

}  // namespace lumivex::shell
