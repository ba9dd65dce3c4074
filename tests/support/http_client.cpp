/*
 * Sends one HTTP request per call through a new libcurl easy handle and collects the reply into an
 * HttpResult. http_request() sets the options, points both callbacks at the same result object,
 * runs the transfer and frees the handle; the get, post and options helpers only fill an
 * HttpRequest for it. The header callback restarts the status and header list at each status line,
 * so only the last reply's headers remain.
 */
#include "support/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

#include "base/ascii.h"

namespace lumivex::test {
namespace {

// Returning the full byte count tells curl every byte was taken; a smaller number would abort the
// transfer.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  static_cast<HttpResult*>(user)->body.append(data, size * count);
  return size * count;
}

// Header lines arrive one per call, status lines included; a new status line
// starts a new reply (after an interim 1xx).
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* result = static_cast<HttpResult*>(user);
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  // For "HTTP/1.1 100 Continue" then "HTTP/1.1 200 OK", the 100 moves to interim_statuses and its
  // headers are dropped, leaving status 200; atol reads the digits after the first space and stops
  // at the reason phrase.
  if (line.substr(0, 5) == "HTTP/") {
    if (result->status != 0) result->interim_statuses.push_back(result->status);
    result->headers.clear();
    auto space = line.find(' ');
    result->status = space == std::string_view::npos ? 0 : std::atol(line.data() + space + 1);
  } else if (!line.empty()) {
    // A line without a colon keeps the whole line as its name and an empty value; the blank line
    // that ends the headers never gets here.
    auto colon = line.find(':');
    HttpHeader header;
    header.name = std::string(line.substr(0, colon));
    if (colon != std::string_view::npos) {
      auto value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
      header.value = std::string(value);
    }
    result->headers.push_back(std::move(header));
  }
  return size * count;
}

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

std::optional<std::string> HttpResult::header(std::string_view name) const {
  for (const auto& h : headers)
    if (lumivex::equals_ignoring_ascii_case(h.name, name)) return h.value;
  return std::nullopt;
}

std::vector<std::string> HttpResult::header_names() const {
  std::vector<std::string> names;
  for (const auto& h : headers) names.push_back(h.name);
  return names;
}

HttpResult http_request(const HttpRequest& request) {
  init_curl_once();
  HttpResult result;
  CURL* curl = curl_easy_init();
  if (!curl) {
    result.error = "curl_easy_init failed";
    return result;
  }
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  // An empty proxy string turns off any proxy, including one set in the environment, so requests
  // go straight to the URL's host.
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &result);
  if (request.method == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (request.method != "GET" || request.body) {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  if (request.body) {
    // The size is given so curl sends exactly that many bytes, zero bytes included, instead of
    // measuring a C string; the body is read from the caller's request during the transfer.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body->size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body->data());
  }
  curl_slist* headers = nullptr;
  for (const auto& line : request.headers) headers = curl_slist_append(headers, line.c_str());
  if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

  CURLcode rc = curl_easy_perform(curl);
  if (rc != CURLE_OK) result.error = error[0] ? error : curl_easy_strerror(rc);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return result;
}

HttpResult http_get(const std::string& url, std::vector<std::string> headers) {
  return http_request({.method = "GET", .url = url, .headers = std::move(headers), .body = {}});
}

HttpResult http_post(const std::string& url, std::string body, std::vector<std::string> headers) {
  return http_request(
      {.method = "POST", .url = url, .headers = std::move(headers), .body = std::move(body)});
}

HttpResult http_options(const std::string& url, std::vector<std::string> headers) {
  return http_request({.method = "OPTIONS", .url = url, .headers = std::move(headers), .body = {}});
}

}  // namespace lumivex::test
