#include "shell/bridge_protocol.h"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

namespace lumivex::shell {

const std::string_view BRIDGE_SCRIPT = R"JS((function () {
  if (window.__LUMIVEX_INTERNALS__) return;
  var send = window.fetch.bind(window);
  var endpoint = "lumivex-ipc://localhost/call:";
  function invoke(identifier, args) {
    return Promise.resolve().then(function () {
      var body = JSON.stringify(args === undefined ? {} : args);
      return send(endpoint + encodeURIComponent(identifier),
                  {method: "POST", body: body, headers: {"Lumivex-Call": "1"}});
    }).then(function (response) {
      return response.json().then(function (value) {
        if (response.ok) return value;
        throw value;
      });
    });
  }
  Object.defineProperty(window, "__LUMIVEX_INTERNALS__", {
    value: Object.freeze({invoke: invoke}),
    writable: false,
    configurable: false,
    enumerable: false
  });
})();
)JS";

tl::expected<std::string, std::string> bridge_identifier(std::string_view request_uri) {
  if (!request_uri.starts_with(BRIDGE_ENDPOINT)) {
    return tl::unexpected(std::string("not a bridge address"));
  }
  std::string_view encoded = request_uri.substr(BRIDGE_ENDPOINT.size());
  // Each "%XY" decodes to one byte, every other character to itself.
  auto escapes = static_cast<std::size_t>(std::count(encoded.begin(), encoded.end(), '%'));
  std::size_t length = encoded.size() - std::min(encoded.size(), 2 * escapes);
  if (length > MAX_IDENTIFIER_BYTES) return tl::unexpected(identifier_too_long_text(length));
  // Well-formed escapes never shrink the text to less than a third.
  if (encoded.size() > 3 * MAX_IDENTIFIER_BYTES) {
    return tl::unexpected(std::string("malformed percent escape"));
  }
  if (encoded.find_first_of("?#/") != std::string_view::npos) {
    return tl::unexpected(std::string("malformed bridge address"));
  }
  std::string identifier;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != '%') {
      identifier += encoded[i];
      continue;
    }
    unsigned value = 0;
    std::string_view digits = encoded.substr(i + 1, 2);
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (digits.size() != 2 || error != std::errc() || end != digits.data() + 2) {
      return tl::unexpected(std::string("malformed percent escape"));
    }
    identifier += static_cast<char>(value);
    i += 2;
  }
  return identifier;
}

std::string identifier_too_long_text(std::size_t length) {
  return fmt::format("Command identifier of {} bytes is longer than {} bytes", length,
                     MAX_IDENTIFIER_BYTES);
}

tl::expected<nlohmann::json, std::string> bridge_arguments(std::string_view body) {
  if (body.empty()) return nlohmann::json();
  auto value = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return tl::unexpected(std::string("arguments are not valid JSON"));
  return value;
}

std::string bridge_reply_body(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace lumivex::shell
