#include <atomic>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <tl/expected.hpp>

#include "shell/bridge_protocol.h"
#include "shell/call_dispatch.h"
#include "shell/platform.h"
#include "shell/platform_state-gtk.h"

namespace lumivex::shell {
namespace {

constexpr gsize kMaxArgumentBytes = 16 * 1024 * 1024;

void finish(WebKitURISchemeRequest* request, const std::string& origin, int status,
            const std::string& body) {
  GInputStream* stream = g_memory_input_stream_new_from_data(
      g_strndup(body.data(), body.size()), static_cast<gssize>(body.size()), g_free);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, "application/json");
  // The caller's own origin may read the answer; no other page learns it.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin",
                              origin.empty() ? "null" : origin.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// Answers one bridge request. The answer is posted to the main thread, where
// the request is finished; only the first answer counts, and a call that is
// dropped unanswered is rejected.
class SchemeResponder final : public Responder {
 public:
  SchemeResponder(WebKitURISchemeRequest* request, std::string origin)
      : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))), origin_(std::move(origin)) {}
  ~SchemeResponder() override { answer(400, "\"the command ended without an answer\""); }

  void resolve(nlohmann::json value) override { answer(200, bridge_reply_body(value)); }
  void reject(std::string message) override {
    answer(400, bridge_reply_body(nlohmann::json(std::move(message))));
  }

 private:
  void answer(int status, std::string body) {
    if (answered_.exchange(true)) return;
    platform::post_to_main_thread(
        [request = request_, origin = origin_, status, body = std::move(body)] {
          finish(request, origin, status, body);
          g_object_unref(request);
        });
  }

  WebKitURISchemeRequest* request_;
  std::string origin_;
  std::atomic<bool> answered_{false};
};

// The whole body, or why it cannot be had: a body over the limit or a failed
// read is refused rather than cut off, so that a call never runs on part of
// what the page sent.
tl::expected<std::string, std::string> read_body(WebKitURISchemeRequest* request) {
  std::string body;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (stream == nullptr) return body;
  char buffer[16384];
  tl::expected<std::string, std::string> result;
  for (;;) {
    GError* error = nullptr;
    gssize n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, &error);
    if (n < 0) {
      result = tl::unexpected(fmt::format("cannot read the arguments: {}",
                                          error != nullptr ? error->message : "unknown error"));
      g_clear_error(&error);
      break;
    }
    if (n == 0) {
      result = std::move(body);
      break;
    }
    if (body.size() + static_cast<gsize>(n) > kMaxArgumentBytes) {
      result = tl::unexpected(std::string("arguments are larger than 16 MiB"));
      break;
    }
    body.append(buffer, static_cast<std::size_t>(n));
  }
  g_object_unref(stream);
  return result;
}

// The caller, as the engine reports it: the web view the request came from
// and the Origin header that the engine sets from the calling frame's document
// (a header that page scripts cannot set). Without an origin, or with the
// opaque "null" origin, the page counts as an unknown remote page.
void on_bridge_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& platform = *static_cast<PlatformState*>(data);
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin_header =
      headers != nullptr ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  std::string origin = origin_header != nullptr ? origin_header : "";
  auto reply = std::make_shared<SchemeResponder>(request, origin);
  if (origin == "null") origin.clear();

  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (method == nullptr || std::string_view(method) != "POST") {
    reply->reject("the bridge takes POST requests only");
    return;
  }
  WindowRecord* window = gtk_backend::window_of(webkit_uri_scheme_request_get_web_view(request));
  if (window == nullptr) {
    reply->reject("the calling web view is not known to the shell");
    return;
  }
  auto identifier = bridge_identifier(webkit_uri_scheme_request_get_uri(request));
  if (!identifier) {
    reply->reject(std::move(identifier.error()));
    return;
  }
  // Only the bridge's own script marks its calls. A form, or a request that
  // a page makes without the mark, is refused as an ungranted call would be,
  // without asking the grants and without reading its body.
  const char* mark =
      headers != nullptr ? soup_message_headers_get_one(headers, BRIDGE_CALL_HEADER) : nullptr;
  if (mark == nullptr || std::string_view(mark) != BRIDGE_CALL_HEADER_VALUE) {
    reply->reject(not_allowed_text(*identifier));
    return;
  }
  // The body is read only for a call that is admitted.
  auto read_arguments = [request]() -> tl::expected<nlohmann::json, std::string> {
    auto body = read_body(request);
    if (!body) return tl::unexpected(std::move(body.error()));
    return bridge_arguments(*body);
  };
  AppState& app = *platform.app;
  CallOrigin caller{window->label, window->label, origin};
  dispatch_call(*app.authority, app.plugins, *app.tasks, *identifier, caller, read_arguments,
                std::move(reply));
}

}  // namespace

namespace gtk_backend {

void register_bridge_scheme(PlatformState& platform, WebKitWebContext* context) {
  std::string scheme(BRIDGE_SCHEME);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_bridge_request, &platform,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Pages of any origin may fetch it (the origin is then judged per call),
  // and https pages may do so without a mixed-content block.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
}

}  // namespace gtk_backend
}  // namespace lumivex::shell
