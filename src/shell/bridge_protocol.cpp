#include "shell/bridge_protocol.h"

#include <charconv>

namespace lumivex::shell {

const std::string_view BRIDGE_SCRIPT = R"JS((function () {
  if (window.__LUMIVEX_INTERNALS__) return;
  var send = window.fetch.bind(window);
  var endpoint = "lumivex-ipc://localhost/call:";
  function invoke(identifier, args) {
    return Promise.resolve().then(function () {
      var body = JSON.stringify(args === undefined ? {} : args);
      return send(endpoint + encodeURIComponent(identifier), {method: "POST", body: body});
    }).then(function (response) {
      return response.json().then(function (value) {
        if (response.ok) return value;
        throw value;
      });
    });
  }
  // Page functions that native code calls by number. Numbers are unique per
  // document (a random base per document plus a counter), so that a call
  // meant for an earlier document finds nothing here.
  var callbacks = new Map();
  var callbackBase = (Math.floor(Math.random() * 0x7fffffff) + 1) * 0x200000;
  var callbackCount = 0;
  function callback(fn) {
    if (window !== window.top) {
      throw new Error("callbacks can be registered in the main frame only");
    }
    if (typeof fn !== "function") throw new TypeError("callback expects a function");
    if (callbackCount >= 0x1fffff) throw new Error("too many callbacks in this document");
    var id = callbackBase + ++callbackCount;
    callbacks.set(id, fn);
    return id;
  }
  function reportLater(error) {
    setTimeout(function () { throw error; });
  }
  // Runs [[number, value], ...] from native code in order; a handler that
  // throws is reported without stopping the others.
  function runCallbacks(batch) {
    for (var i = 0; i < batch.length; ++i) {
      var fn = callbacks.get(batch[i][0]);
      if (fn === undefined) continue;
      try {
        fn(batch[i][1]);
      } catch (error) {
        reportLater(error);
      }
    }
  }
  Object.defineProperty(window, "__LUMIVEX_INTERNALS__", {
    value: Object.freeze({invoke: invoke, callback: callback, runCallbacks: runCallbacks}),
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
