/*
 * Serves /scan by taking the root pair from the query, decoding and normalising it, checking it
 * against the allow rule, then walking it for media files and writing them as a JSON list.
 * handle_scan runs the pure helpers in that order and answers every failure of the root with the
 * same 400.
 */
#include "ingest/scan_request.h"

#include <charconv>

#include <nlohmann/json.hpp>

#include "base/ascii.h"
#include "ingest/build_settings.h"
#include "ingest/json_writer.h"
#include "base/utf8_text.h"

namespace lumivex::ingest {
namespace {

// A JSON string literal; printable ASCII without quote or backslash (the
// usual file name) is copied in one piece, anything else is escaped by the
// JSON writer.
void append_text(std::string& out, std::string_view text) {
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\' || byte < 0x20 || byte >= 0x80) {
      // Escapes the whole text from its start; nothing of it has been appended yet, so no part is
      // written twice.
      append_json_string(out, text, JsonTextMode::reply);
      return;
    }
  }
  out.push_back('"');
  out.append(text);
  out.push_back('"');
}

HandlerResult root_error() {
  return {400, write_json(nlohmann::json{{"message", SCAN_ROOT_ERROR}})};
}

}  // namespace

std::optional<std::string_view> query_root(std::string_view target) {
  std::size_t question = target.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  std::string_view query = target.substr(question + 1);
  // A second "?" ends the query, so in "?a=1?root=/x" no root pair is found.
  query = query.substr(0, query.find('?'));
  while (true) {
    std::size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    std::size_t eq = pair.find('=');
    std::string_view key = pair.substr(0, eq);
    // Keys are compared undecoded, so "r%6Fot" is not the root pair.
    if (key == "root") {
      return eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
    }
    if (amp == std::string_view::npos) return std::nullopt;
    query.remove_prefix(amp + 1);
  }
}

std::string decode_query_value(std::string_view raw) {
  std::string bytes;
  bytes.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size();) {
    char c = raw[i];
    // For example, "%2Fa+b" decodes to "/a b", while a "%" without two hex digits after it, as in
    // "%G1", is kept as it is.
    if (c == '+') {
      bytes.push_back(' ');
      ++i;
    } else if (c == '%' && i + 2 < raw.size() && hex_digit_value(raw[i + 1]) >= 0 &&
               hex_digit_value(raw[i + 2]) >= 0) {
      bytes.push_back(
          static_cast<char>(hex_digit_value(raw[i + 1]) * 16 + hex_digit_value(raw[i + 2])));
      i += 3;
    } else {
      bytes.push_back(c);
      ++i;
    }
  }
  // Escapes such as "%FF" can make ill-formed UTF-8, which comes out as U+FFFD.
  return utf8_lossy(bytes);
}

std::string normalise_root(std::string_view decoded) {
  // For example, "/Volumes/A/../B/./c//" gives "/Volumes/B/c", and a leading ".." has nothing to
  // drop, so "/../Volumes/A" gives "/Volumes/A".
  bool absolute = !decoded.empty() && decoded.front() == '/';
  std::vector<std::string_view> parts;
  std::string_view rest = decoded;
  while (true) {
    std::size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  std::string out;
  if (absolute) out.push_back('/');
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.push_back('/');
    out.append(parts[i]);
  }
  return out;
}

bool root_allowed(std::string_view normalised) {
  // The length check keeps the index on the next line in range; VOLUMES_DIR alone, with nothing
  // after it, is refused.
  if (normalised.size() < VOLUMES_DIR.size() + 1) return false;
  // The byte after the prefix must be "/", so a sibling name that merely starts with VOLUMES_DIR
  // is not under it.
  if (normalised.starts_with(VOLUMES_DIR) && normalised[VOLUMES_DIR.size()] == '/') return true;
  return normalised.find(FAKE_CARD_MARKER) != std::string_view::npos;
}

template <typename Number>
void append_number(std::string& out, Number value) {
  // 24 bytes hold any 64-bit integer in decimal, which needs at most 20 characters, so to_chars
  // always fits.
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

std::string scan_reply_json(const std::vector<MediaFile>& files) {
  // A size guess of 16 bytes for the wrapper and 90 per file for its keys and numbers; too low a
  // guess only costs a reallocation.
  std::size_t size = 16;
  for (const MediaFile& f : files) size += 90 + f.name.size() + f.path.size();
  std::string out;
  out.reserve(size);
  out += "{\"files\":[";
  bool first = true;
  for (const MediaFile& f : files) {
    if (!first) out.push_back(',');
    first = false;
    out += f.kind == MediaKind::photo ? "{\"kind\":\"photo\",\"name\":"
                                      : "{\"kind\":\"video\",\"name\":";
    append_text(out, f.name);
    out += ",\"path\":";
    append_text(out, f.path);
    out += ",\"size\":";
    append_number(out, f.size);
    out += ",\"takenAt\":";
    append_number(out, f.taken_at);
    out.push_back('}');
  }
  out += "]}";
  return out;
}

HandlerResult handle_scan(std::string_view target) {
  auto raw = query_root(target);
  if (!raw) return root_error();
  std::string root = normalise_root(decode_query_value(*raw));
  // The check runs after normalisation, so ".." components cannot lead out of an allowed prefix.
  if (!root_allowed(root)) return root_error();
  std::vector<MediaFile> files;
  // Room for a large card up front: untouched capacity costs no memory, and
  // the walk then rarely moves the list.
  files.reserve(16384);
  // The walk never fails, so a missing or unreadable root gives 200 with an empty list.
  scan_media_dir(root, files);
  return {200, scan_reply_json(files)};
}

}  // namespace lumivex::ingest
