// The consumer's reply: status, ordered fields and body.
#include <algorithm>
#include <utility>

#include "base/ascii.h"
#include "http_server/server.h"

namespace lumivex::http {

Reply::Reply(std::uint16_t status, std::string body)
    : status_(status),
      fields_{{"Content-Type", "text/plain; charset=utf-8"}},
      body_(std::move(body)) {}

void Reply::set_field(std::string_view name, std::string value) {
  auto same = [name](const HeaderField& f) { return equals_ignoring_ascii_case(f.name, name); };
  auto first = std::find_if(fields_.begin(), fields_.end(), same);
  if (first == fields_.end()) {
    fields_.push_back({std::string(name), std::move(value)});
    return;
  }
  first->value = std::move(value);
  // The reply keeps one field of that name: later copies go.
  fields_.erase(std::remove_if(first + 1, fields_.end(), same), fields_.end());
}

void Reply::append_field(std::string name, std::string value) {
  fields_.push_back({std::move(name), std::move(value)});
}

}  // namespace lumivex::http
