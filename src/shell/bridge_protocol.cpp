#include "shell/bridge_protocol.h"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "shell/json_reader.h"

namespace lumivex::shell {

// The page's side. It keeps what it uses from the start, so that page
// scripts replacing globals later cannot change how calls are sent or read.
const std::string_view BRIDGE_SCRIPT = R"JS((function () {
  if (window.__LUMIVEX_INTERNALS__) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers.lumivex;
  var post = handler ? handler.postMessage.bind(handler) : null;
  // Page scripts reach the handler through invoke() only: the handler's own
  // postMessage is taken away in every frame before any page script runs, so
  // that what invoke() does not send (a too long identifier, too large
  // arguments) cannot be sent at all.
  if (handler) {
    Object.defineProperty(Object.getPrototypeOf(handler), "postMessage", {
      value: function () {
        return Promise.reject(new Error("the bridge takes calls through invoke() only"));
      },
      writable: false,
      configurable: false
    });
  }
  var dispatch = EventTarget.prototype.dispatchEvent.bind(window);
  var Request = window.Event;
  var encode = encodeURIComponent;
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var Promise = window.Promise;
  var then = Promise.prototype.then;
  var rejected = Promise.reject.bind(Promise);
  var MAX_ENCODED_IDENTIFIER = 3 * 1024;
  var MAX_BODY = 16 * 1024 * 1024;
  var SPLIT_BODY = 65536;
  var MAX_IDENTIFIER = 1024;
  // "<origin>\n<seal>" from the relay; calls made before it came wait.
  var seal = null;
  var waiting = [];
  // A frame whose origin can never be admitted gets no seal: the relay
  // tells this script so at document start, before any page script runs,
  // and every call is refused here as the native side would refuse it,
  // before its arguments are serialised. It never changes back.
  var refused = false;
  window.addEventListener("lumivex-bridge-refused", function () {
    if (seal === null) refused = true;
  }, true);
  window.addEventListener("lumivex-bridge-seal", function (event) {
    if (seal !== null || refused || typeof event.detail !== "string") return;
    seal = event.detail;
    var ready = waiting;
    waiting = [];
    for (var i = 0; i < ready.length; ++i) ready[i]();
  }, true);
  dispatch(new Request("lumivex-bridge-seal-request"));
  // The bytes that a percent-encoded text decodes to.
  function decodedLength(encoded) {
    var escapes = 0;
    for (var at = encoded.indexOf("%"); at !== -1; at = encoded.indexOf("%", at + 1)) ++escapes;
    return Math.max(0, encoded.length - 2 * escapes);
  }
  // An answer is "1" and the value's JSON text, or "0" and the error text
  // as JSON; before it may come "+", calls of the main frame's callbacks
  // queued by then (runCallbacks() text) and a line break. It comes as the
  // message of the engine's error reply, which the engine carries as plain
  // text; a rejection of any other kind is passed on as it is.
  function answered(reply) {
    var text = reply !== null && typeof reply === "object" ? reply.message : undefined;
    var kind = typeof text === "string" ? text.charAt(0) : "";
    if (kind !== "0" && kind !== "1" && kind !== "+") throw reply;
    if (kind === "+") {
      var end = text.indexOf("\n");
      runMainFrameCallbacks(text.slice(1, end));
      text = text.slice(end + 1);
    }
    var value = parse(text.slice(1));
    if (text.charAt(0) === "1") return value;
    throw value;
  }
  // A call is "<origin>\n<seal>\n<identifier>\n<body>": the identifier
  // percent-encoded, or "#" and its length in bytes when it is longer than
  // any identifier can be; the body "=" and the JSON arguments, or "#" when
  // they are larger than the limit. Arguments over SPLIT_BODY characters go
  // as a second text, [call ending in "=", arguments], so that the engine
  // does not copy them into a joined text first. Neither a too long
  // identifier nor too large arguments are sent across.
  // The refusal of a call from a frame that can never be admitted: the
  // native texts, the identifier measured first as there.
  function refusal(name, identifier) {
    var bytes = decodedLength(name);
    if (bytes > MAX_IDENTIFIER) {
      return "Command identifier of " + bytes + " bytes is longer than " + MAX_IDENTIFIER + " bytes";
    }
    return "Command " + identifier + " not allowed by ACL";
  }
  function invoke(identifier, args) {
    var body, head, tooLarge;
    try {
      if (post === null) throw new Error("the bridge is not available in this frame");
      var name = encode(identifier);
      if (refused) return rejected(refusal(name, identifier));
      body = stringify(args === undefined ? {} : args);
      if (body === undefined) body = "";
      if (name.length > MAX_ENCODED_IDENTIFIER) name = "#" + decodedLength(name);
      tooLarge = body.length > MAX_BODY;
      head = name + "\n" + (tooLarge ? "#" : "=");
    } catch (error) {
      return rejected(error);
    }
    function send() {
      var text = seal + "\n" + head;
      var message = tooLarge ? text : body.length > SPLIT_BODY ? [text, body] : text + body;
      try {
        return then.call(post(message), answered, answered);
      } catch (error) {
        return rejected(error);
      }
    }
    if (seal !== null) return send();
    return new Promise(function (resolve) {
      waiting.push(function () { resolve(send()); });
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
  function runMainFrameCallbacks(text) {
    if (window === window.top) return runCallbacks(text);
    try {
      window.top.__LUMIVEX_INTERNALS__.runCallbacks(text);
    } catch (error) {
      // the main frame went on to another origin
    }
  }
  function reportLater(error) {
    setTimeout(function () { throw error; });
  }
  function run(fn, value) {
    try {
      fn(value);
    } catch (error) {
      reportLater(error);
    }
  }
  // Runs the calls of a JSON text from native code in order: [number, value]
  // calls one function; [0, name, payload JSON text, [number, id, ...]]
  // calls each number as listener `id` of event `name`, each with a payload
  // of its own. A handler that throws is reported without stopping the
  // others.
  function runCallbacks(text) {
    var batch = parse(text);
    for (var i = 0; i < batch.length; ++i) {
      var entry = batch[i];
      if (entry[0] !== 0) {
        var fn = callbacks.get(entry[0]);
        if (fn !== undefined) run(fn, entry[1]);
        continue;
      }
      var calls = entry[3];
      for (var j = 0; j + 1 < calls.length; j += 2) {
        var listener = callbacks.get(calls[j]);
        if (listener === undefined) continue;
        run(listener, {event: entry[1], id: calls[j + 1], payload: parse(entry[2])});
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

// The relay, in the bridge's own script world: it asks for the seal of its
// document's origin, read in this world, where page scripts cannot redefine
// anything, and hands it to the bridge script (again whenever that asks). A
// frame whose origin is not among the admissible ones (null: any may be)
// asks for nothing: the bridge script is told at once that it is refused.
const std::string_view RELAY_SCRIPT = R"JS((function (admissible) {
  var handlers = window.webkit && window.webkit.messageHandlers;
  var sealer = handlers && handlers["lumivex-seal"];
  if (!sealer) return;
  var origin = window.origin;
  var refused = admissible !== null && admissible.indexOf(origin) === -1;
  var seal = null;
  function hand() {
    if (refused) {
      window.dispatchEvent(new CustomEvent("lumivex-bridge-refused"));
    } else if (seal !== null) {
      window.dispatchEvent(new CustomEvent("lumivex-bridge-seal", {detail: origin + "\n" + seal}));
    }
  }
  window.addEventListener("lumivex-bridge-seal-request", hand, true);
  if (refused) return hand();
  sealer.postMessage(origin).then(function (value) {
    seal = value;
    hand();
  });
}))JS";

// The relay text is a parenthesised function, so appending "(...)" calls it at once with the
// origins as its only argument.
std::string relay_script(const std::optional<std::vector<std::string>>& admissible_origins) {
  // No list becomes JSON null, which the relay reads as any origin admitted; an empty list dumps
  // as [], for which indexOf finds nothing and every frame is refused.
  nlohmann::json origins = admissible_origins ? nlohmann::json(*admissible_origins) : nullptr;
  return fmt::format("{}({});\n", RELAY_SCRIPT, origins.dump());
}

namespace {

// The identifier from its percent-encoded form, refused by its length
// before it is decoded when it is longer than MAX_IDENTIFIER_BYTES.
tl::expected<std::string, std::string> decoded_identifier(std::string_view encoded) {
  // Each "%XY" decodes to one byte, every other character to itself.
  auto escapes = static_cast<std::size_t>(std::count(encoded.begin(), encoded.end(), '%'));
  // Decoded length, counting each '%' as a three-character escape: "a%2Fb" has 5 characters and
  // one escape, so 3 bytes; min() keeps malformed text such as "%%" (2 - 4) at 0 instead of
  // wrapping.
  std::size_t length = encoded.size() - std::min(encoded.size(), 2 * escapes);
  // Refused before any decoding, with the same text and byte count that the script's refusal()
  // produces.
  if (length > MAX_IDENTIFIER_BYTES) return tl::unexpected(identifier_too_long_text(length));
  // Well-formed escapes never shrink the text to less than a third.
  if (encoded.size() > 3 * MAX_IDENTIFIER_BYTES) {
    return tl::unexpected(std::string("malformed percent escape"));
  }
  std::string identifier;
  // Exactly the final size when every escape is well-formed.
  identifier.reserve(length);
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != '%') {
      identifier += encoded[i];
      continue;
    }
    unsigned value = 0;
    // Near the end substr gives fewer than two characters, so a trailing "%" or "%4" fails the
    // size test, and a pair such as "G1" fails from_chars.
    std::string_view digits = encoded.substr(i + 1, 2);
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (digits.size() != 2 || error != std::errc() || end != digits.data() + 2) {
      return tl::unexpected(std::string("malformed percent escape"));
    }
    // Two hex digits give at most 0xFF, so any byte, including '\n' or zero, may appear in the
    // identifier.
    identifier += static_cast<char>(value);
    // Skips both digits; the loop's ++i then moves past the escape.
    i += 2;
  }
  return identifier;
}

// "#<bytes>": the length of an identifier too long to be sent.
tl::expected<std::string, std::string> sent_identifier(std::string_view part) {
  // The script sends "#" and a byte count when the encoded identifier is longer than its
  // MAX_ENCODED_IDENTIFIER.
  if (!part.starts_with('#')) return decoded_identifier(part);
  std::size_t length = 0;
  std::string_view digits = part.substr(1);
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), length);
  // Empty or non-digit text, trailing characters, overflow, or a count not over the limit is
  // malformed: "#5" is refused, since the "#" form stands only for a too-long identifier.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
      length <= MAX_IDENTIFIER_BYTES) {
    return tl::unexpected(std::string("malformed bridge message"));
  }
  // Always an error, since the identifier itself never crossed: "#2048" becomes the too-long text
  // for 2048 bytes.
  return tl::unexpected(identifier_too_long_text(length));
}

}  // namespace

// Only the first three line breaks split the text, so the body may hold more: "o\ns\nping\n={}"
// gives origin "o", seal "s", identifier "ping" and body "{}"; fewer than three breaks is
// malformed.
tl::expected<CallMessage, std::string> call_message(std::string_view text) {
  std::string_view parts[3];
  std::size_t start = 0;
  for (auto& part : parts) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos)
      return tl::unexpected(std::string("malformed bridge message"));
    part = text.substr(start, end - start);
    start = end + 1;
  }
  std::string_view body = text.substr(start);
  // "#" means the script found the arguments too large and left them out; anything else must start
  // with "=".
  if (body != "#" && !body.starts_with('=')) {
    return tl::unexpected(std::string("malformed bridge message"));
  }
  // An identifier error passes through as the whole result.
  return sent_identifier(parts[2]).map([&](std::string identifier) {
    CallMessage message;
    message.origin = parts[0];
    message.seal = parts[1];
    message.identifier = std::move(identifier);
    // After "#" the body stays unset; a lone "=" gives an empty body, which bridge_arguments()
    // turns into JSON null.
    if (body != "#") message.body = body.substr(1);
    return message;
  });
}

// The split form the script uses for arguments over SPLIT_BODY characters: the head must end in a
// bare "=", so a head with "#" or with arguments of its own is malformed.
tl::expected<CallMessage, std::string> call_message(std::string_view head, std::string_view body) {
  auto message = call_message(head);
  if (!message) return message;
  if (!message->body || !message->body->empty()) {
    return tl::unexpected(std::string("malformed bridge message"));
  }
  // The separate text replaces the empty inline body.
  message->body = body;
  return message;
}

std::string identifier_too_long_text(std::size_t length) {
  return fmt::format("Command identifier of {} bytes is longer than {} bytes", length,
                     MAX_IDENTIFIER_BYTES);
}

// An empty body gives JSON null; the script sends "" when JSON.stringify of the arguments yields
// undefined.
tl::expected<nlohmann::json, std::string> bridge_arguments(std::string_view text) {
  if (text.empty()) return nlohmann::json();
  // Measured before parsing; the parser's own reason for a failure is dropped in favour of one
  // fixed text.
  if (text.size() > MAX_ARGUMENT_BYTES) return tl::unexpected(arguments_too_large_text());
  auto value = read_json_text(text);
  if (!value) return tl::unexpected(std::string("arguments are not valid JSON"));
  return std::move(*value);
}

// The same text that the GTK bridge's body reader gives when a body passes 16 MiB.
std::string arguments_too_large_text() { return "arguments are larger than 16 MiB"; }

// A value {"a":1} answers as 1{"a":1}; the replace handler turns invalid UTF-8 into U+FFFD instead
// of throwing.
std::string reply_text(const nlohmann::json& value) {
  return "1" + value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The message goes as a JSON string, so "no" answers as 0"no" and the script throws the parsed
// text.
std::string error_reply_text(std::string_view message) {
  return "0" + nlohmann::json(std::string(message))
                   .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace lumivex::shell
