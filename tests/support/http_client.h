// Test support: a small blocking HTTP client over libcurl.
//
// http_request() sends one request (any method word, chosen header lines, an
// optional body) and gives the final reply's status, its header lines in
// order and its body. Interim 1xx replies are recorded separately. No proxy is
// used. Callable from any thread; each call has its own curl handle.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivex::test {

struct HttpRequest {
  std::string method = "GET";        // sent as written; "HEAD" asks for no body
  std::string url;                   // e.g. IngestProcess::url("/ping")
  std::vector<std::string> headers;  // "Name: value" lines; "Name:" removes a curl default
  std::optional<std::string> body;   // sent with Content-Length when set
  std::chrono::milliseconds timeout = std::chrono::seconds(10);
};

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpResult {
  std::string error;  // curl's error text; empty when a reply arrived
  long status = 0;
  std::vector<HttpHeader> headers;     // of the final reply, in arrival order
  std::vector<long> interim_statuses;  // 1xx replies before it
  std::string body;

  // Value of the first header named `name` (ASCII case-insensitive).
  std::optional<std::string> header(std::string_view name) const;
  // Names of the reply's header fields in order.
  std::vector<std::string> header_names() const;
};

HttpResult http_request(const HttpRequest& request);

HttpResult http_get(const std::string& url, std::vector<std::string> headers = {});
HttpResult http_post(const std::string& url, std::string body,
                     std::vector<std::string> headers = {});
HttpResult http_options(const std::string& url, std::vector<std::string> headers = {});

}  // namespace lumivex::test
