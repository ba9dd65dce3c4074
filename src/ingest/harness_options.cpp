/*
 * Turns the harness's argument list into HarnessOptions. parse_harness_options walks the arguments
 * in order: --help only sets a flag, and every other option takes the next argument as its value.
 * A time-limit option is resolved by time_limit_of to the settings field it writes, and the
 * parse_* helpers check each value. The first error ends parsing and is returned as text; an
 * option given twice keeps its last value.
 */
#include "ingest/harness_options.h"

#include <fmt/format.h>

#include <charconv>
#include <chrono>
#include <cstdint>

namespace lumivex::ingest {
namespace {

tl::expected<std::uint16_t, std::string> parse_port(std::string_view text) {
  unsigned value = 0;
  // from_chars accepts no sign, space or prefix, and the end check rejects trailing text, so "80x"
  // fails. The 65535 check is needed because unsigned holds larger values.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > 65535)
    return tl::unexpected(fmt::format("--port needs a number from 0 to 65535, not \"{}\"", text));
  return static_cast<std::uint16_t>(value);
}

// "https://HOST:PORT", optionally with a trailing "/", which is dropped.
tl::expected<std::string, std::string> parse_dropbox_url(std::string_view text) {
  constexpr std::string_view scheme = "https://";
  std::string_view url = text;
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  if (url.substr(0, scheme.size()) != scheme || url.size() == scheme.size() ||
      url.substr(scheme.size()).find('/') != std::string_view::npos)
    return tl::unexpected(
        fmt::format("--dropbox-url needs the form https://HOST:PORT, not \"{}\"", text));
  return std::string(url);
}

// A time limit in milliseconds: a whole number from 1 up.
tl::expected<std::chrono::milliseconds, std::string> parse_milliseconds(std::string_view name,
                                                                        std::string_view text) {
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A value above the uint32_t range fails in from_chars with an out-of-range error, and 0 is
  // refused explicitly.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value == 0)
    return tl::unexpected(
        fmt::format("{} needs a number of milliseconds from 1 up, not \"{}\"", name, text));
  return std::chrono::milliseconds(value);
}

// Where each time-limit option goes: the Dropbox calls' limits and the HTTP
// layer's limits on slow clients.
std::chrono::milliseconds* time_limit_of(std::string_view name, CompanionSettings& settings) {
  // Each returned pointer aims into the settings object passed in, so it stays valid only as long
  // as that object does.
  if (name == "--dropbox-connect-timeout-ms") return &settings.dropbox.limits.connect;
  if (name == "--dropbox-send-timeout-ms") return &settings.dropbox.limits.send;
  if (name == "--dropbox-read-timeout-ms") return &settings.dropbox.limits.read;
  if (name == "--head-limit-ms") return &settings.http.head_time_limit;
  if (name == "--body-idle-limit-ms") return &settings.http.body_idle_limit;
  if (name == "--body-time-limit-ms") return &settings.http.body_time_limit;
  if (name == "--idle-limit-ms") return &settings.http.idle_limit;
  if (name == "--send-limit-ms") return &settings.http.send_limit;
  return nullptr;
}

}  // namespace

tl::expected<HarnessOptions, std::string> parse_harness_options(
    const std::vector<std::string_view>& args) {
  HarnessOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view name = args[i];
    if (name == "--help") {
      options.help = true;
      continue;
    }
    // The lookup is done once: a non-null result both marks the name as known and is the field the
    // value is written to later.
    std::chrono::milliseconds* limit = time_limit_of(name, options.settings);
    if (name != "--port" && name != "--volumes-dir" && name != "--dropbox-url" &&
        name != "--dropbox-ca" && limit == nullptr)
      return tl::unexpected(fmt::format("unknown option \"{}\"", name));
    // An option in last place has nothing to read as its value.
    if (i + 1 == args.size()) return tl::unexpected(fmt::format("{} needs a value", name));
    // The value is consumed here, so it is never itself read as an option, even when it starts
    // with "--".
    std::string_view value = args[++i];
    if (limit != nullptr) {
      auto milliseconds = parse_milliseconds(name, value);
      if (!milliseconds) return tl::unexpected(milliseconds.error());
      *limit = *milliseconds;
    } else if (name == "--port") {
      auto port = parse_port(value);
      if (!port) return tl::unexpected(port.error());
      options.settings.port = *port;
    } else if (name == "--volumes-dir") {
      if (value.empty()) return tl::unexpected(std::string("--volumes-dir needs a folder"));
      options.settings.volumes_dir = std::string(value);
    } else if (name == "--dropbox-url") {
      auto url = parse_dropbox_url(value);
      if (!url) return tl::unexpected(url.error());
      options.settings.dropbox.api_base = *url;
    } else {
      if (value.empty()) return tl::unexpected(std::string("--dropbox-ca needs a file"));
      options.settings.dropbox.ca_file = std::string(value);
    }
  }
  return options;
}

}  // namespace lumivex::ingest
