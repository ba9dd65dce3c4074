// bare_transport_host: a GTK 3 + WebKitGTK window with none of Lumivex's code,
// serving the engine's two bare page-to-native transports for bench/bridge:
//   - the custom scheme "bench-bare": a POST to bench-bare://localhost/echo is
//     answered with the fixed JSON text "1.2.4" once its whole body is read;
//   - the script-message handler "bench" with a reply:
//     window.webkit.messageHandlers.bench.postMessage(value) resolves with the
//     string "1.2.4";
//   - the same as "bench-read", which first reads the posted text as UTF-8
//     bytes, as a handler that acts on a JSON text must (a reference row: the
//     bare handler never reads what it is sent);
//   - "bench-text", answered with the engine's other reply, a plain text
//     (an error's text: the page's promise is rejected with an Error whose
//     message is "1.2.4"), the reply form of the shell's bridge.
// Both answer on the main thread, as the shell's bridge does.
// Usage: bare_transport_host URL (the page to load); runs until killed.
#include <webkit2/webkit2.h>

#include <cstdio>

namespace {

constexpr const char* kScheme = "bench-bare";
constexpr char kAnswer[] = "\"1.2.4\"";

void on_scheme_request(WebKitURISchemeRequest* request, gpointer) {
  // Read the whole body, as a real handler must before it can act on it.
  if (GInputStream* body = webkit_uri_scheme_request_get_http_body(request)) {
    char buffer[65536];
    while (g_input_stream_read(body, buffer, sizeof buffer, nullptr, nullptr) > 0) {
    }
    g_object_unref(body);
  }
  GInputStream* stream = g_memory_input_stream_new_from_data(kAnswer, sizeof kAnswer - 1, nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, sizeof kAnswer - 1);
  webkit_uri_scheme_response_set_content_type(response, "application/json");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer read) {
  if (read != nullptr) {
    GBytes* bytes = jsc_value_to_string_as_bytes(value);
    gsize size = 0;
    const auto* text = static_cast<const volatile char*>(g_bytes_get_data(bytes, &size));
    if (size > 0) (void)text[size - 1];
    g_bytes_unref(bytes);
  }
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "1.2.4");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

gboolean on_text_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply* reply,
                         gpointer) {
  webkit_script_message_reply_return_error_message(reply, "1.2.4");
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bare_transport_host URL\n");
    return 2;
  }
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, kScheme, on_scheme_request, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bench", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::bench", G_CALLBACK(on_message),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bench-read",
                                                                         nullptr);
  g_signal_connect(content, "script-message-with-reply-received::bench-read",
                   G_CALLBACK(on_message), GINT_TO_POINTER(1));
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bench-text",
                                                                         nullptr);
  g_signal_connect(content, "script-message-with-reply-received::bench-text",
                   G_CALLBACK(on_text_message), nullptr);

  auto* webview = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                               "user-content-manager", content, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bench-bare");
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(webview));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(webview, argv[1]);
  gtk_main();
  return 0;
}
