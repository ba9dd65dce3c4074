#include "shell/json_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include <simdjson.h>

namespace lumivex::shell {
namespace {

// The value of an element whose type has been checked.
template <typename T>
T scalar(simdjson::dom::element element) {
  T value{};
  simdjson::error_code error = element.get(value);
  (void)error;
  return value;
}

// simdjson limits the depth (1024 by default), so this recursion is bounded.
nlohmann::json to_json(simdjson::dom::element element, bool& saw_zero) {
  using simdjson::dom::element_type;
  switch (element.type()) {
    case element_type::ARRAY: {
      nlohmann::json array = nlohmann::json::array();
      simdjson::dom::array items;
      simdjson::error_code error = element.get_array().get(items);
      (void)error;
      array.get_ref<nlohmann::json::array_t&>().reserve(items.size());
      for (simdjson::dom::element item : items) array.push_back(to_json(item, saw_zero));
      return array;
    }
    case element_type::OBJECT: {
      nlohmann::json object = nlohmann::json::object();
      simdjson::dom::object fields;
      simdjson::error_code error = element.get_object().get(fields);
      (void)error;
      for (auto field : fields) {
        object[std::string(field.key)] = to_json(field.value, saw_zero);  // the last one counts
      }
      return object;
    }
    case element_type::INT64: {
      // nlohmann/json keeps every non-negative integer unsigned.
      std::int64_t number = scalar<std::int64_t>(element);
      saw_zero = saw_zero || number == 0;
      if (number >= 0) return static_cast<std::uint64_t>(number);
      return number;
    }
    case element_type::UINT64:
      return scalar<std::uint64_t>(element);
    case element_type::DOUBLE:
      return scalar<double>(element);
    case element_type::STRING:
      return std::string(scalar<std::string_view>(element));
    case element_type::BOOL:
      return scalar<bool>(element);
    case element_type::NULL_VALUE:
      return nullptr;
  }
  return nullptr;
}

tl::expected<nlohmann::json, std::string> read_with_nlohmann(std::string_view text) {
  auto value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  // nlohmann/json takes a NUL byte for the end of the text and does not see
  // what follows it; no JSON text holds a NUL (a string must escape it).
  if (value.is_discarded() || text.find('\0') != std::string_view::npos) {
    return tl::unexpected(std::string("not valid JSON"));
  }
  return value;
}

}  // namespace

// Texts up to this size reuse the thread's parser; a larger one gets a parser
// of its own, so that a thread does not keep the memory of its largest text.
constexpr std::size_t kReusedParserBytes = 4 * 1024 * 1024;

// simdjson reads up to SIMDJSON_PADDING bytes past the text: a copy with
// that padding, in a buffer the thread keeps (fresh memory costs more to
// touch than the copy) up to the same size as the parser.
class PaddedCopy {
 public:
  std::string_view of(std::string_view text) {
    std::size_t needed = text.size() + simdjson::SIMDJSON_PADDING;
    char* buffer = nullptr;
    if (text.size() > kReusedParserBytes) {
      own_ = std::make_unique<char[]>(needed);
      buffer = own_.get();
    } else {
      thread_local std::unique_ptr<char[]> reused;
      thread_local std::size_t capacity = 0;
      if (capacity < needed) {
        capacity = std::min(std::max(needed, 2 * capacity),
                            kReusedParserBytes + simdjson::SIMDJSON_PADDING);
        reused = std::make_unique<char[]>(capacity);
      }
      buffer = reused.get();
    }
    std::memcpy(buffer, text.data(), text.size());
    std::memset(buffer + text.size(), 0, simdjson::SIMDJSON_PADDING);
    return {buffer, text.size()};
  }

 private:
  std::unique_ptr<char[]> own_;
};

tl::expected<nlohmann::json, std::string> read_json_text(std::string_view text) {
  thread_local simdjson::dom::parser reused;
  simdjson::dom::parser own;
  simdjson::dom::parser& parser = text.size() <= kReusedParserBytes ? reused : own;
  PaddedCopy copy;
  std::string_view padded = copy.of(text);
  simdjson::dom::element root;
  if (parser.parse(padded.data(), padded.size(), /*realloc_if_needed=*/false).get(root) !=
      simdjson::SUCCESS) {
    return read_with_nlohmann(text);
  }
  bool saw_zero = false;
  nlohmann::json value = to_json(root, saw_zero);
  // simdjson reads "-0" as 0; nlohmann/json keeps it signed.
  if (saw_zero && text.find("-0") != std::string_view::npos) return read_with_nlohmann(text);
  return value;
}

}  // namespace lumivex::shell
