// Reading a command's arguments: one JSON object whose members have
// camelCase names. Each reader names the member and the command in its
// refusal, e.g. "invalid args `label` for command `title`: expected a string".
// An absent member and a null one are the same; unknown members are ignored.
// Readers give ArgResult values: a command carries a refusal on with
// `and_then`/`map`, or takes several readings together with all_of().
// Pure; callable from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

namespace lumivex::shell {

template <class T>
using ArgResult = tl::expected<T, std::string>;

// Several readings taken together: their values as one tuple when each holds
// one, or else the first refusal among them, in argument order. Every reading
// is made before any is looked at, so this suits readers without side effects;
// a step that needs an earlier value, or must not run after a refusal, goes
// in an `and_then` of its own.
template <class E, class... T>
tl::expected<std::tuple<T...>, E> all_of(tl::expected<T, E>... results) {
  const E* refusal = nullptr;
  ((refusal == nullptr && !results ? (void)(refusal = &results.error()) : (void)0), ...);
  if (refusal != nullptr) return tl::unexpected(*refusal);
  return std::tuple<T...>(std::move(*results)...);
}

class CommandArgs {
 public:
  // `args` must outlive the reader. Null counts as an empty object.
  CommandArgs(std::string_view command, const nlohmann::json& args);

  // A reader of the object in member `path` of another reader's arguments
  // (`args` is that member's value): its refusals name members as
  // "path.member", and its own value as "path".
  CommandArgs(std::string_view command, const nlohmann::json& args, std::string path);

  // Refuses arguments that are neither an object nor null.
  ArgResult<void> check_object() const;

  // The member's value, or nullptr when it is absent or null.
  const nlohmann::json* find(std::string_view member) const;

  ArgResult<std::string> string(std::string_view member) const;
  ArgResult<std::optional<std::string>> optional_string(std::string_view member) const;
  ArgResult<bool> boolean(std::string_view member) const;
  ArgResult<std::optional<bool>> optional_boolean(std::string_view member) const;
  // Any finite number.
  ArgResult<double> number(std::string_view member) const;
  // A whole number in [min, max] (a JSON number with no fraction).
  ArgResult<std::int64_t> integer(std::string_view member, std::int64_t min,
                                  std::int64_t max) const;
  ArgResult<std::optional<std::int64_t>> optional_integer(std::string_view member, std::int64_t min,
                                                          std::int64_t max) const;
  ArgResult<std::vector<std::string>> string_list(std::string_view member) const;
  // An array of whole numbers from 0 to 255.
  ArgResult<std::vector<std::uint8_t>> byte_list(std::string_view member) const;
  // Any value that is present and not null.
  ArgResult<nlohmann::json> value(std::string_view member) const;
  // What a window or web-view command acts on: the `label` member, or `own`
  // (the caller's) without one; refused with "{kind} `{label}` not found"
  // unless `known` holds it.
  ArgResult<std::string> target_label(std::string_view kind, std::string_view own,
                                      const std::vector<std::string>& known) const;

  // "invalid args `member` for command `command`: expected <what>".
  std::string invalid(std::string_view member, std::string_view what) const;
  // How refusals name `member`: "member", or "path.member" in a nested reader.
  std::string member_path(std::string_view member) const;

  // "invalid args `member` for command `command`: <why>".
  std::string refused(std::string_view member, std::string_view why) const;

 private:
  ArgResult<const nlohmann::json*> required(std::string_view member, std::string_view what) const;

  std::string_view command_;
  const nlohmann::json& args_;
  std::string path_;  // empty for the command's own arguments
};

}  // namespace lumivex::shell
