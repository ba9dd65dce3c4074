/*
 * Decides whether a request's Origin may use the companion. Loopback hosts pass over http or
 * https, while only https origins may name the product domain, a subdomain of it, or one of the
 * extra hosts. request_origin supplies the Origin value that is checked.
 */
#include "ingest/origin.h"

#include "base/ascii.h"
#include "ingest/build_settings.h"

namespace lumivex::ingest {

bool origin_allowed(std::string_view origin) {
  while (!origin.empty() && origin.back() == '/') origin.remove_suffix(1);
  if (origin.empty()) return false;

  bool https;
  std::string_view rest;
  if (origin.size() >= 8 && origin.substr(0, 8) == "https://") {
    https = true;
    rest = origin.substr(8);
  } else if (origin.size() >= 7 && origin.substr(0, 7) == "http://") {
    https = false;
    rest = origin.substr(7);
  } else {
    return false;
  }

  // The host ends at the first ":" (a port) or "/" (a path).
  std::string_view host = rest.substr(0, rest.find_first_of(":/"));
  if (host == "localhost" || host == "127.0.0.1") return true;
  if (!https) return false;

  if (host == PRODUCT_DOMAIN) return true;
  // The byte before the suffix must be '.', so a subdomain passes but a host that merely ends in
  // the domain's letters does not.
  if (host.size() > PRODUCT_DOMAIN.size() &&
      host.substr(host.size() - PRODUCT_DOMAIN.size()) == PRODUCT_DOMAIN &&
      host[host.size() - PRODUCT_DOMAIN.size() - 1] == '.')
    return true;
  for (std::string_view extra : EXTRA_ORIGIN_HOSTS)
    if (host == extra) return true;
  return false;
}

// Only the first Origin field counts. With none, the empty view is returned, which origin_allowed
// refuses.
std::string_view request_origin(const std::vector<http::HeaderField>& fields) {
  for (const auto& field : fields)
    if (equals_ignoring_ascii_case(field.name, "origin")) return field.value;
  return {};
}

}  // namespace lumivex::ingest
