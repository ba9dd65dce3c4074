// The HTTPS client on libcurl: one easy handle per call, so every call has its
// own connection and nothing is shared between calls.
#include "https_client/https_client.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <chrono>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/os_error.h"

namespace lumivex::https {
namespace {

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool is_token_char(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_field_name(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (!is_token_char(c)) return false;
  }
  return true;
}

// What the callbacks learn while a call runs.
struct CallState {
  CURL* handle = nullptr;
  bool keep_body = false;
  std::string body;
  bool location_in_block = false;     // the current header block has a Location
  bool status_line_in_block = false;  // the current block's status line was taken
  bool last_block_redirect = false;   // the last complete block was a followed redirect
  bool final_headers = false;         // the status and headers of the final reply arrived
  bool stopped_after_headers = false;
  // Stall watch: the last time a byte moved in either direction, and which
  // limit applies (send until the whole body is out, then read).
  std::size_t request_body_size = 0;
  TimeLimits limits;
  bool watching = false;  // the connection is made: the connect limit no longer applies
  std::chrono::steady_clock::time_point last_move = std::chrono::steady_clock::now();
  curl_off_t last_sent = 0;
  curl_off_t last_received = 0;
  bool stalled = false;
  bool stalled_sending = false;
};

int on_progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
  auto& state = *static_cast<CallState*>(user);
  const auto now = std::chrono::steady_clock::now();
  if (!state.watching) {
    // Until the TLS handshake is done only the connect limit counts.
    curl_off_t tls_done = 0;
    curl_easy_getinfo(state.handle, CURLINFO_APPCONNECT_TIME_T, &tls_done);
    if (tls_done <= 0) return 0;
    state.watching = true;
    state.last_move = now;
  }
  if (received != state.last_received || sent != state.last_sent) {
    state.last_received = received;
    state.last_sent = sent;
    state.last_move = now;
    return 0;
  }
  const bool sending = static_cast<std::size_t>(sent) < state.request_body_size;
  if (now - state.last_move >= (sending ? state.limits.send : state.limits.read)) {
    state.stalled = true;
    state.stalled_sending = sending;
    return 1;  // ends the transfer with CURLE_ABORTED_BY_CALLBACK
  }
  return 0;
}

bool is_followed_redirect(long status, bool has_location) {
  return has_location && status >= 300 && status < 400 && status != 304;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& state = *static_cast<CallState*>(user);
  const std::size_t length = size * count;
  const std::string_view line(data, length);
  if (starts_with_ignoring_ascii_case(line, "http/")) {
    state.location_in_block = false;
    state.status_line_in_block = true;  // curl hands over a status line once it took it
  } else if (starts_with_ignoring_ascii_case(line, "location:")) {
    state.location_in_block = true;
  } else if (line == "\r\n" || line == "\n") {
    state.status_line_in_block = false;  // the next block begins with its own status line
    long status = 0;
    curl_easy_getinfo(state.handle, CURLINFO_RESPONSE_CODE, &status);
    state.last_block_redirect = is_followed_redirect(status, state.location_in_block);
    if (status >= 200 && !state.last_block_redirect) {
      state.final_headers = true;
      // The body of this reply is not wanted: stop here instead of reading it.
      // A failing status is left to curl, which stops there by itself.
      if (!state.keep_body && status < 400) {
        state.stopped_after_headers = true;
        return 0;
      }
    }
  }
  return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& state = *static_cast<CallState*>(user);
  if (state.keep_body) state.body.append(data, size * count);
  return size * count;
}

// Puts the parsed roots into the connection's fresh TLS context in place of
// the store libcurl made (the context takes a reference of its own).
CURLcode use_root_store(CURL*, void* ssl_context, void* user) {
  auto* store = static_cast<X509_STORE*>(user);
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_context), store);
  return CURLE_OK;
}

struct HandleDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

std::string failure_text(std::string_view url, std::string_view kind, std::string_view detail,
                         long os_errno) {
  std::string text = fmt::format("{}: {}", url, kind);
  if (!detail.empty()) fmt::format_to(std::back_inserter(text), ": {}", detail);
  if (os_errno != 0) {
    fmt::format_to(std::back_inserter(text), ": {}", os_error_text(static_cast<int>(os_errno)));
  }
  return text;
}

std::string_view kind_of(CURLcode code, const CallState& state, bool connected) {
  switch (code) {
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      // Refused before a connection, or for the target of a redirect; after
      // a reply began it is a status line curl could not take.
      return (!connected || state.last_block_redirect) ? "Bad URL" : "Bad Status";
    case CURLE_COULDNT_RESOLVE_HOST:
      return "Dns Failed";
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
      return "Connection Failed";
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_ABORTED_BY_CALLBACK:  // the stall watch
      return connected ? "Network Error" : "Connection Failed";
    case CURLE_TOO_MANY_REDIRECTS:
      return "Too Many Redirects";
    case CURLE_WEIRD_SERVER_REPLY:
      // A reply curl could not take: in its header lines when the status
      // line before them was taken, else in the status line itself.
      return state.status_line_in_block ? "Bad Header" : "Bad Status";
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return "Bad Header";
    default:
      return "Network Error";
  }
}

}  // namespace

bool is_sendable_header_value(std::string_view value) {
  for (unsigned char c : value) {
    if (c != '\t' && (c < 0x20 || c > 0x7e)) return false;
  }
  return true;
}

tl::expected<Response, std::string> post(std::string_view url,
                                         const std::vector<HeaderField>& fields,
                                         std::string_view body, const PostOptions& options) {
  const std::string address(url);
  // curl would put CR, LF or any other byte into the request as given.
  for (const auto& field : fields) {
    if (!is_field_name(field.name)) {
      return tl::make_unexpected(
          failure_text(address, "Bad Header", "a header has a name that may not be sent", 0));
    }
    if (!is_sendable_header_value(field.value)) {
      return tl::make_unexpected(failure_text(
          address, "Bad Header",
          fmt::format("the value of header {} holds a character that may not be sent", field.name),
          0));
    }
  }

  init_curl_once();
  std::unique_ptr<CURL, HandleDeleter> handle(curl_easy_init());
  if (!handle) {
    return tl::make_unexpected(failure_text(address, "Network Error", "out of memory", 0));
  }
  CURL* h = handle.get();

  std::unique_ptr<curl_slist, ListDeleter> list;
  auto add_line = [&](const std::string& line) {
    curl_slist* head = curl_slist_append(list.get(), line.c_str());
    if (head == nullptr) return false;  // the list so far is kept
    static_cast<void>(list.release());
    list.reset(head);
    return true;
  };
  bool listed = true;
  for (const auto& field : fields) {
    // "Name;" is curl's way of sending a field with an empty value.
    listed =
        listed && add_line(field.value.empty() ? field.name + ";"
                                               : fmt::format("{}: {}", field.name, field.value));
  }
  // Named here so it goes after the caller's fields; it also replaces the
  // field curl would add for CURLOPT_ACCEPT_ENCODING. "Expect:" keeps curl from
  // asking for 100-continue before large bodies.
  listed = listed && add_line("accept-encoding: gzip") && add_line("Expect:");
  if (!listed)
    return tl::make_unexpected(failure_text(address, "Network Error", "out of memory", 0));

  CallState state;
  state.handle = h;
  state.keep_body = options.keep_body;

  curl_blob roots{const_cast<char*>(options.root_authorities.data()),
                  options.root_authorities.size(), CURL_BLOB_NOCOPY};

  curl_easy_setopt(h, CURLOPT_URL, address.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_VERBOSE, 0L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.empty() ? "" : body.data());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get());
  curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip");
  // Redirects: the same POST with the same body, up to 5, https only. curl
  // drops the Authorization field when a redirect leads to another host.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(h, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL));
  curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
  // Directly, whatever the environment says about proxies.
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
  // Only the given roots: no bundle file, no certificate folder.
  curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
  if (options.root_store != nullptr) {
    curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &use_root_store);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, options.root_store->get());
  } else {
    curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &roots);
  }
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
  // No TLS session is kept for resumption: the handle ends with the call.
  curl_easy_setopt(h, CURLOPT_SSL_SESSIONID_CACHE, 0L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.limits.connect.count()));
  // curl's own low-speed check averages over several seconds; this one
  // looks at the last byte moved.
  state.limits = options.limits;
  state.request_body_size = body.size();
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &state);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options.limits.total.count()));
  curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024L);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &state);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &state);

  const CURLcode code = curl_easy_perform(h);

  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && state.stopped_after_headers)) {
    Response response;
    response.status = static_cast<std::uint16_t>(status);
    response.body = std::move(state.body);
    return response;
  }
  if (code == CURLE_HTTP_RETURNED_ERROR) {
    const char* effective = nullptr;
    curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective);
    long redirects = 0;
    curl_easy_getinfo(h, CURLINFO_REDIRECT_COUNT, &redirects);
    std::string text =
        fmt::format("{}: status code {}", effective != nullptr ? effective : address, status);
    if (redirects > 0) fmt::format_to(std::back_inserter(text), " (redirected from {})", address);
    return tl::make_unexpected(std::move(text));
  }

  long os_errno = 0;
  curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &os_errno);
  curl_off_t tls_done = 0;
  curl_easy_getinfo(h, CURLINFO_APPCONNECT_TIME_T, &tls_done);
  const bool connected = tls_done > 0;
  // curl_easy_strerror gives a fixed text per code; the error buffer, which
  // may quote what was sent, is never used.
  const bool timed_out = code == CURLE_OPERATION_TIMEDOUT || state.stalled;
  std::string detail = curl_easy_strerror(code);
  if (state.stalled) {
    detail = state.stalled_sending ? fmt::format("Timeout was reached: nothing sent for {} ms",
                                                 options.limits.send.count())
                                   : fmt::format("Timeout was reached: nothing received for {} ms",
                                                 options.limits.read.count());
  }
  if (state.final_headers && status < 400) {
    Response response;
    response.status = static_cast<std::uint16_t>(status);
    response.body_failure = failure_text(address, "Network Error", detail, os_errno);
    response.body_timed_out = timed_out;
    return response;
  }
  return tl::make_unexpected(
      failure_text(address, kind_of(code, state, connected), detail, os_errno));
}

}  // namespace lumivex::https
