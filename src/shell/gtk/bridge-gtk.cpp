#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <tl/expected.hpp>

#include "shell/bridge_protocol.h"
#include "shell/call_dispatch.h"
#include "shell/gtk/platform_state-gtk.h"
#include "shell/origin_seal.h"

namespace lumivex::shell {
namespace {

// Answers one bridge message. The answer is posted to the main thread, where
// the message is answered; only the first answer counts, and a call that is
// dropped unanswered is rejected.
//
// Every answer, a value or an error, goes as the text of the engine's error
// reply, which the bridge script reads (BRIDGE_SCRIPT): the engine carries
// that text as it is, where a value reply costs it a script value made in
// this process and serialized, and another made from it in the page's.
class MessageResponder final : public Responder {
 public:
  explicit MessageResponder(WebKitScriptMessageReply* reply)
      : reply_(webkit_script_message_reply_ref(reply)) {}

  // Also hands the caller the page calls queued for `webview` by then.
  void carry_page_calls(std::shared_ptr<PageCallQueue> queue, std::string webview) {
    page_calls_ = std::move(queue);
    webview_ = std::move(webview);
  }
  ~MessageResponder() override {
    if (!answered_.load()) answer(error_reply_text("the command ended without an answer"));
  }

  void resolve(nlohmann::json value) override { answer(reply_text(value)); }
  void reject(std::string message) override { answer(error_reply_text(message)); }

 private:
  // Answers at once on the main thread (a command that finished while it
  // was dispatched), else from the main thread's next turn.
  void answer(std::string text) {
    if (answered_.exchange(true)) return;
    // Only the first answer gets here: it may take what the responder holds.
    auto send = [reply = reply_, text = std::move(text), queue = std::move(page_calls_),
                 webview = std::move(webview_)]() mutable {
      if (queue) {
        // "+<batch>\n<answer>": the batch has no line break.
        std::vector<PageCall> calls = queue->take_for(webview);
        if (!calls.empty()) text = "+" + page_call_batch(calls) + "\n" + text;
      }
      // JSON texts hold no NUL, so the whole text is sent.
      webkit_script_message_reply_return_error_message(reply, text.c_str());
      webkit_script_message_reply_unref(reply);
    };
    if (g_main_context_is_owner(g_main_context_default())) {
      send();
    } else {
      gtk_backend::post_to_main_thread(std::move(send));
    }
  }

  WebKitScriptMessageReply* reply_;
  std::shared_ptr<PageCallQueue> page_calls_;
  std::string webview_;
  std::atomic<bool> answered_{false};
};

// Whether `origin` is that of the main frame's address ("http://a:1" for
// "http://a:1/page"); an empty origin is nobody's.
bool shares_main_frame_origin(WebKitWebView* webview, std::string_view origin) {
  const char* uri = webkit_web_view_get_uri(webview);
  if (origin.empty() || uri == nullptr) return false;
  std::string_view address(uri);
  return address.starts_with(origin) &&
         (address.size() == origin.size() || address[origin.size()] == '/');
}

// The key of this process's seals.
const OriginSeal& bridge_seal() {
  static const OriginSeal seal;
  return seal;
}

// Whether `seal` is the seal of `origin`. The last origin that proved its
// seal is remembered with it (main thread only), so that the calls of one
// page compare texts instead of computing an HMAC each.
bool sealed(std::string_view origin, std::string_view seal) {
  static std::string last_origin;
  static std::string last_seal;
  if (!last_origin.empty() && origin == last_origin) return seals_equal(seal, last_seal);
  if (!bridge_seal().verify(origin, seal)) return false;
  last_origin = origin;
  last_seal = seal;
  return true;
}

// Answers a relay's request for the seal of its document's origin. Only
// scripts of the relay's world can post here.
gboolean on_seal_request(WebKitUserContentManager*, JSCValue* value,
                         WebKitScriptMessageReply* reply, gpointer) {
  std::string origin;
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    origin = text;
    g_free(text);
  }
  JSCValue* seal =
      jsc_value_new_string(jsc_value_get_context(value), bridge_seal().seal(origin).c_str());
  webkit_script_message_reply_return_value(reply, seal);
  g_object_unref(seal);
  return TRUE;
}

// A string value's text, as bytes, so that a NUL in it cannot cut the
// arguments short.
class Text {
 public:
  explicit Text(JSCValue* value) : bytes_(jsc_value_to_string_as_bytes(value), g_bytes_unref) {}
  std::string_view view() const {
    gsize size = 0;
    const auto* chars = static_cast<const char*>(g_bytes_get_data(bytes_.get(), &size));
    return {chars != nullptr ? chars : "", size};
  }

 private:
  std::unique_ptr<GBytes, decltype(&g_bytes_unref)> bytes_;
};

struct Texts {
  Text head;
  std::optional<Text> body;
};

// A message is one string or an array of two strings (anything else turns
// into text that is no bridge message). Each is converted once.
Texts message_texts(JSCValue* value) {
  if (!jsc_value_is_array(value)) return {Text(value), std::nullopt};
  auto element = [&](guint index) {
    JSCValue* part = jsc_value_object_get_property_at_index(value, index);
    Text text(part);
    g_object_unref(part);
    return text;
  };
  JSCValue* length = jsc_value_object_get_property(value, "length");
  bool pair = jsc_value_is_number(length) && jsc_value_to_int32(length) == 2;
  g_object_unref(length);
  if (!pair) return {Text(value), std::nullopt};
  return {element(0), element(1)};
}

// The caller: the web view whose script manager got the message, and the
// origin of the calling frame's document if the call carries its seal.
gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* message_reply, gpointer data) {
  auto* webview = static_cast<WebKitWebView*>(data);
  auto reply = std::make_shared<MessageResponder>(message_reply);
  WindowRecord* window = gtk_backend::window_of(webview);
  if (window == nullptr) {
    reply->reject("the calling web view is not known to the shell");
    return TRUE;
  }
  // One string, or two for large arguments.
  Texts texts = message_texts(value);
  auto message = texts.body ? call_message(texts.head.view(), texts.body->view())
                            : call_message(texts.head.view());
  if (!message) {
    reply->reject(std::move(message.error()));
    return TRUE;
  }
  // An origin without its seal is no origin: the call counts as one from an
  // unknown remote page, as does one from an opaque ("null") origin.
  std::string_view origin = message->origin;
  if (origin == "null" || !sealed(origin, message->seal)) origin = {};
  // A frame of the main frame's origin may run the main frame's callbacks
  // (it can reach them anyway): it gets them with its answer.
  PlatformState& platform = *window->platform;  // the call may close the window
  if (platform.page_calls && shares_main_frame_origin(webview, origin)) {
    reply->carry_page_calls(platform.page_calls, window->label);
  }
  // The body is parsed only for a call that is admitted.
  auto read_arguments = [&body = message->body]() -> tl::expected<nlohmann::json, std::string> {
    if (!body) return tl::unexpected(arguments_too_large_text());
    return bridge_arguments(*body);
  };
  Caller caller{.window = window->label, .webview = window->label, .origin = std::string(origin)};
  // What the call queues for pages goes with its answer or right after it.
  if (platform.page_calls) platform.page_calls->hold_flush();
  platform.shell.calls->dispatch(message->identifier, std::move(caller), read_arguments,
                                 std::move(reply));
  gtk_backend::run_page_calls(platform);
  return TRUE;
}

void add_world_script(WebKitUserContentManager* content, std::string_view text, const char* world) {
  std::string owned(text);
  // The page's own world has no name.
  WebKitUserScript* script =
      world != nullptr
          ? webkit_user_script_new_for_world(owned.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                             nullptr, nullptr)
          : webkit_user_script_new(owned.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace

namespace gtk_backend {

void add_bridge_scripts(WebKitUserContentManager* content,
                        const std::optional<std::vector<std::string>>& admissible_origins) {
  // The seal handler exists in the relay's world only.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, SEAL_HANDLER,
                                                                         BRIDGE_WORLD);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, BRIDGE_HANDLER,
                                                                         nullptr);
  add_world_script(content, relay_script(admissible_origins), BRIDGE_WORLD);
  add_world_script(content, BRIDGE_SCRIPT, nullptr);
}

void serve_bridge(WebKitUserContentManager* content, WebKitWebView* webview) {
  std::string signal = fmt::format("script-message-with-reply-received::{}", BRIDGE_HANDLER);
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_bridge_message), webview);
  signal = fmt::format("script-message-with-reply-received::{}", SEAL_HANDLER);
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_seal_request), nullptr);
}

}  // namespace gtk_backend
}  // namespace lumivex::shell
