#include "shell/bridge_protocol.h"

#include <fmt/format.h>

#include "shell/json_text.h"

namespace lumivex::shell {

// The page's side. It keeps what it uses from the start, so that page
// scripts replacing globals later cannot change how calls are sent or read.
const std::string_view BRIDGE_SCRIPT = R"JS((function () {
  if (window.__LUMIVEX_INTERNALS__) return;
  var dispatch = EventTarget.prototype.dispatchEvent.bind(window);
  var CallEvent = window.CustomEvent;
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var pending = new Map();
  var lastCall = 0;
  // An answer is "<call>:" then "1" and the value's JSON text, or "0" and
  // the error text as JSON.
  window.addEventListener("lumivex-bridge-reply", function (event) {
    var text = event.detail;
    if (typeof text !== "string") return;
    var colon = text.indexOf(":");
    var id = Number(text.slice(0, colon));
    var call = pending.get(id);
    if (call === undefined) return;
    pending.delete(id);
    var value;
    try {
      value = parse(text.slice(colon + 2));
    } catch (error) {
      call.reject(error);
      return;
    }
    if (text.charAt(colon + 1) === "1") call.resolve(value);
    else call.reject(value);
  }, true);
  function invoke(identifier, args) {
    return new Promise(function (resolve, reject) {
      var body = stringify(args === undefined ? {} : args);
      var id = ++lastCall;
      pending.set(id, {resolve: resolve, reject: reject});
      dispatch(new CallEvent("lumivex-bridge-call",
                             {detail: [id, String(identifier), body === undefined ? "" : body]}));
    });
  }
  // Page functions that native code calls by number. Numbers are unique per
  // document (a random base per document plus a counter), so that a call
  // meant for an earlier document finds nothing here.
  var callbacks = new Map();
  var callbackBase = (Math.floor(Math.random() * 0x7fffffff) + 1) * 0x200000;
  var callbackCount = 0;
  // Native code calls into the main frame only: a frame of the main frame's
  // origin registers there, with a function that does nothing once the
  // frame's document has gone.
  function frameCallback(fn) {
    var top = null;
    try {
      top = window.top.__LUMIVEX_INTERNALS__;
    } catch (error) {
      top = null;
    }
    if (!top) {
      throw new Error("callbacks can be registered in the main frame and in frames of its origin only");
    }
    var doc = document;
    return top.callback(function (value) {
      var alive = false;
      try {
        var view = doc.defaultView;
        alive = view !== null && view.document === doc;
      } catch (error) {
        alive = false;  // the frame went on to another origin
      }
      if (alive) fn(value);
    });
  }
  function callback(fn) {
    if (typeof fn !== "function") throw new TypeError("callback expects a function");
    if (window !== window.top) return frameCallback(fn);
    if (callbackCount >= 0x1fffff) throw new Error("too many callbacks in this document");
    var id = callbackBase + ++callbackCount;
    callbacks.set(id, fn);
    return id;
  }
  function reportLater(error) {
    setTimeout(function () { throw error; });
  }
  var parse = JSON.parse;
  // Runs the calls of a JSON text [[number, value], ...] from native code in
  // order; a handler that throws is reported without stopping the others.
  function runCallbacks(text) {
    var batch = parse(text);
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

// The relay, in the bridge's own script world. It speaks for its frame only:
// the origin it sends is its document's, read in this world, where page
// scripts cannot redefine anything. An identifier or body too large to be
// accepted is not sent at all, only what the refusal needs.
const std::string_view RELAY_SCRIPT = R"JS((function () {
  var handlers = window.webkit && window.webkit.messageHandlers;
  var bridge = handlers && handlers.lumivex;
  if (!bridge) return;
  var MAX_IDENTIFIER = 1024;
  var MAX_BODY = 16 * 1024 * 1024;
  // UTF-8 bytes of a text; an unpaired surrogate counts as U+FFFD.
  function utf8Length(text) {
    var bytes = 0;
    for (var i = 0; i < text.length; ++i) {
      var unit = text.charCodeAt(i);
      if (unit < 0x80) bytes += 1;
      else if (unit < 0x800) bytes += 2;
      else if (unit >= 0xd800 && unit < 0xdc00 && i + 1 < text.length &&
               (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) {
        bytes += 4;
        ++i;
      } else bytes += 3;
    }
    return bytes;
  }
  function answer(id, text) {
    window.dispatchEvent(new CustomEvent("lumivex-bridge-reply", {detail: id + ":" + text}));
  }
  window.addEventListener("lumivex-bridge-call", function (event) {
    var call = event.detail;
    if (!Array.isArray(call) || call.length < 3) return;
    var id = Number(call[0]);
    var identifier = String(call[1]);
    var body = String(call[2]);
    // More UTF-16 units than the limit in bytes: more bytes, surely.
    if (identifier.length > MAX_IDENTIFIER) identifier = utf8Length(identifier);
    if (body.length > MAX_BODY) body = null;
    bridge.postMessage([window.origin, identifier, body]).then(
        function (text) { answer(id, text); },
        function (error) { answer(id, "0" + JSON.stringify(String(error && error.message))); });
  }, true);
})();
)JS";

tl::expected<std::string, std::string> checked_identifier(SentIdentifier identifier) {
  if (auto* length = std::get_if<std::size_t>(&identifier)) {
    return tl::unexpected(identifier_too_long_text(*length));
  }
  auto& text = std::get<std::string>(identifier);
  if (text.size() > MAX_IDENTIFIER_BYTES) return tl::unexpected(identifier_too_long_text(text.size()));
  return std::move(text);
}

std::string identifier_too_long_text(std::size_t length) {
  return fmt::format("Command identifier of {} bytes is longer than {} bytes", length,
                     MAX_IDENTIFIER_BYTES);
}

tl::expected<nlohmann::json, std::string> bridge_arguments(std::string_view text) {
  if (text.empty()) return nlohmann::json();
  if (text.size() > MAX_ARGUMENT_BYTES) return tl::unexpected(arguments_too_large_text());
  auto value = read_json_text(text);
  if (!value) return tl::unexpected(std::string("arguments are not valid JSON"));
  return std::move(*value);
}

std::string arguments_too_large_text() { return "arguments are larger than 16 MiB"; }

std::string reply_text(const nlohmann::json& value) {
  return "1" + value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string error_reply_text(std::string_view message) {
  return "0" + nlohmann::json(std::string(message))
                   .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace lumivex::shell
