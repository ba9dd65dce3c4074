/*
 * Turns a command's JSON arguments into typed values or a refusal text. Each reader calls
 * check_object and then find, where an absent member and a null one both give nullptr, and then
 * checks the type. Required readers go through required, which adds the "missing" refusal;
 * optional readers return an empty optional instead. member_path shapes every refusal text, so a
 * nested reader names "path.member". integer, optional_integer and byte_list all take their whole
 * numbers through whole_number.
 */
#include "shell/plugins/command_args.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace lumivex::shell {

CommandArgs::CommandArgs(std::string_view command, const nlohmann::json& args)
    : command_(command), args_(args) {}

CommandArgs::CommandArgs(std::string_view command, const nlohmann::json& args, std::string path)
    : command_(command), args_(args), path_(std::move(path)) {}

std::string CommandArgs::member_path(std::string_view member) const {
  // At top level "label" stays "label"; in a reader with path "options" it becomes
  // "options.label".
  if (path_.empty()) return std::string(member);
  return fmt::format("{}.{}", path_, member);
}

ArgResult<void> CommandArgs::check_object() const {
  // Null passes as an empty object: find then gives nullptr for every member, so optional readers
  // return empty and required ones report the member as missing.
  if (args_.is_null() || args_.is_object()) return {};
  if (!path_.empty()) {
    return tl::unexpected(
        fmt::format("invalid args `{}` for command `{}`: expected an object", path_, command_));
  }
  return tl::unexpected(fmt::format("invalid args for command `{}`: expected an object", command_));
}

const nlohmann::json* CommandArgs::find(std::string_view member) const {
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(member);
  // A member set to null is treated exactly like an absent one.
  if (it == args_.end() || it->is_null()) return nullptr;
  return &*it;
}

std::string CommandArgs::invalid(std::string_view member, std::string_view what) const {
  return fmt::format("invalid args `{}` for command `{}`: expected {}", member_path(member),
                     command_, what);
}

std::string CommandArgs::refused(std::string_view member, std::string_view why) const {
  return fmt::format("invalid args `{}` for command `{}`: {}", member_path(member), command_, why);
}

ArgResult<const nlohmann::json*> CommandArgs::required(std::string_view member,
                                                       std::string_view what) const {
  // Arguments that are not an object are refused before any member lookup, so the caller sees
  // "expected an object" rather than "missing".
  return check_object().and_then([&]() -> ArgResult<const nlohmann::json*> {
    const nlohmann::json* value = find(member);
    if (value == nullptr) {
      return tl::unexpected(fmt::format("invalid args `{}` for command `{}`: missing, expected {}",
                                        member_path(member), command_, what));
    }
    return value;
  });
}

ArgResult<std::string> CommandArgs::string(std::string_view member) const {
  return required(member, "a string")
      .and_then([&](const nlohmann::json* value) -> ArgResult<std::string> {
        if (!value->is_string()) return tl::unexpected(invalid(member, "a string"));
        return value->get<std::string>();
      });
}

ArgResult<std::optional<std::string>> CommandArgs::optional_string(std::string_view member) const {
  return check_object().and_then([&]() -> ArgResult<std::optional<std::string>> {
    const nlohmann::json* value = find(member);
    if (value == nullptr) return std::optional<std::string>();
    if (!value->is_string()) return tl::unexpected(invalid(member, "a string"));
    return value->get<std::string>();
  });
}

ArgResult<bool> CommandArgs::boolean(std::string_view member) const {
  return required(member, "a boolean")
      .and_then([&](const nlohmann::json* value) -> ArgResult<bool> {
        if (!value->is_boolean()) return tl::unexpected(invalid(member, "a boolean"));
        return value->get<bool>();
      });
}

ArgResult<std::optional<bool>> CommandArgs::optional_boolean(std::string_view member) const {
  return check_object().and_then([&]() -> ArgResult<std::optional<bool>> {
    const nlohmann::json* value = find(member);
    if (value == nullptr) return std::optional<bool>();
    if (!value->is_boolean()) return tl::unexpected(invalid(member, "a boolean"));
    return value->get<bool>();
  });
}

ArgResult<double> CommandArgs::number(std::string_view member) const {
  return required(member, "a number")
      .and_then([&](const nlohmann::json* value) -> ArgResult<double> {
        if (!value->is_number()) return tl::unexpected(invalid(member, "a number"));
        double number = value->get<double>();
        // Infinite and NaN values are refused with their own text, "a finite number".
        if (!std::isfinite(number)) return tl::unexpected(invalid(member, "a finite number"));
        return number;
      });
}

namespace {

// The whole number that `value` holds, if it holds one in [min, max].
std::optional<std::int64_t> whole_number(const nlohmann::json& value, std::int64_t min,
                                         std::int64_t max) {
  if (value.is_number_integer()) {
    if (value.is_number_unsigned()) {
      auto n = value.get<std::uint64_t>();
      if (n > static_cast<std::uint64_t>(max)) return std::nullopt;
      return static_cast<std::int64_t>(n);
    }
    auto n = value.get<std::int64_t>();
    if (n < min || n > max) return std::nullopt;
    return n;
  }
  if (!value.is_number_float()) return std::nullopt;
  double n = value.get<double>();
  // A float with no fraction counts as whole: 3.0 gives 3, while 3.5 is refused.
  if (!std::isfinite(n) || std::trunc(n) != n) return std::nullopt;
  // The bounds are compared as doubles, so 256.0 against a max of 255 is refused.
  if (n < static_cast<double>(min) || n > static_cast<double>(max)) return std::nullopt;
  return static_cast<std::int64_t>(n);
}

}  // namespace

ArgResult<std::int64_t> CommandArgs::integer(std::string_view member, std::int64_t min,
                                             std::int64_t max) const {
  // The same range text serves both the missing refusal and the wrong-value refusal, e.g. "a whole
  // number from 0 to 10".
  std::string what = fmt::format("a whole number from {} to {}", min, max);
  return required(member, what)
      .and_then([&](const nlohmann::json* value) -> ArgResult<std::int64_t> {
        auto n = whole_number(*value, min, max);
        if (!n) return tl::unexpected(invalid(member, what));
        return *n;
      });
}

ArgResult<std::optional<std::int64_t>> CommandArgs::optional_integer(std::string_view member,
                                                                     std::int64_t min,
                                                                     std::int64_t max) const {
  return check_object().and_then([&]() -> ArgResult<std::optional<std::int64_t>> {
    const nlohmann::json* value = find(member);
    if (value == nullptr) return std::optional<std::int64_t>();
    auto n = whole_number(*value, min, max);
    if (!n)
      return tl::unexpected(invalid(member, fmt::format("a whole number from {} to {}", min, max)));
    return std::optional<std::int64_t>(*n);
  });
}

ArgResult<std::vector<std::string>> CommandArgs::string_list(std::string_view member) const {
  return required(member, "an array of strings")
      .and_then([&](const nlohmann::json* value) -> ArgResult<std::vector<std::string>> {
        if (!value->is_array()) return tl::unexpected(invalid(member, "an array of strings"));
        std::vector<std::string> list;
        list.reserve(value->size());
        for (const auto& item : *value) {
          // A single non-string item refuses the whole list; no partial list is returned.
          if (!item.is_string()) return tl::unexpected(invalid(member, "an array of strings"));
          list.push_back(item.get<std::string>());
        }
        return list;
      });
}

ArgResult<std::vector<std::uint8_t>> CommandArgs::byte_list(std::string_view member) const {
  constexpr std::string_view what = "an array of whole numbers from 0 to 255";
  return required(member, what)
      .and_then([&](const nlohmann::json* value) -> ArgResult<std::vector<std::uint8_t>> {
        if (!value->is_array()) return tl::unexpected(invalid(member, what));
        std::vector<std::uint8_t> bytes;
        bytes.reserve(value->size());
        for (const auto& item : *value) {
          // Each item must be whole and within 0 to 255: 255 and 255.0 pass, while 256 or 1.5
          // refuse the whole array.
          auto n = whole_number(item, 0, 255);
          if (!n) return tl::unexpected(invalid(member, what));
          bytes.push_back(static_cast<std::uint8_t>(*n));
        }
        return bytes;
      });
}

ArgResult<nlohmann::json> CommandArgs::value(std::string_view member) const {
  // The value is copied out whatever its JSON type; only absent or null is refused.
  return required(member, "a value").map([](const nlohmann::json* value) { return *value; });
}

ArgResult<std::string> CommandArgs::target_label(std::string_view kind, std::string_view own,
                                                 const std::vector<std::string>& known) const {
  // A `label` that is present but not a string is refused here, before the known list is
  // consulted.
  return optional_string("label").and_then(
      [&](std::optional<std::string> label) -> ArgResult<std::string> {
        // Without a label the caller's own is used. For example, with own "main" and known
        // {"main", "about"} the result is "main". A label "x" with kind "window" gives "window `x`
        // not found".
        std::string name = label.value_or(std::string(own));
        if (std::find(known.begin(), known.end(), name) == known.end()) {
          return tl::unexpected(fmt::format("{} `{}` not found", kind, name));
        }
        return name;
      });
}

}  // namespace lumivex::shell
