// Test support: an http::Request built in memory (method, target, fields,
// body), for unit tests of route handlers without sockets. read_body() gives
// the body cut at the limit and counts its calls. Header-only; link
// lumivex_http_server for the interface. One thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "http_server/server.h"

namespace lumivex::test {

class FakeRequest : public http::Request {
 public:
  FakeRequest(std::string method, std::string target, std::vector<http::HeaderField> fields = {},
              std::string body = {})
      : method_(std::move(method)),
        target_(std::move(target)),
        fields_(std::move(fields)),
        body_(std::move(body)) {}

  std::string_view method() const override { return method_; }
  std::string_view target() const override { return target_; }
  const std::vector<http::HeaderField>& fields() const override { return fields_; }
  http::BodyRead read_body(std::size_t limit, std::chrono::milliseconds) override {
    ++body_reads;
    http::BodyRead read;
    read.too_large = body_.size() > limit;
    read.bytes = body_.substr(0, limit);
    return read;
  }

  int body_reads = 0;

 private:
  std::string method_;
  std::string target_;
  std::vector<http::HeaderField> fields_;
  std::string body_;
};

}  // namespace lumivex::test
