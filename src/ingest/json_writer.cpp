/*
 * Serializes nlohmann::json values into compact JSON text. write_value recurses through objects
 * and arrays and hands every key and string to append_json_string. That function escapes ASCII
 * byte by byte and the rest code point by code point, according to the chosen mode.
 */
#include "ingest/json_writer.h"

#include <fmt/format.h>

#include "base/utf8_text.h"

namespace lumivex::ingest {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void append_u_escape(std::string& out, unsigned unit) {
  out += "\\u";
  out.push_back(kHex[(unit >> 12) & 0xF]);
  out.push_back(kHex[(unit >> 8) & 0xF]);
  out.push_back(kHex[(unit >> 4) & 0xF]);
  out.push_back(kHex[unit & 0xF]);
}

void write_value(std::string& out, const nlohmann::json& value, JsonTextMode mode) {
  using T = nlohmann::json::value_t;
  switch (value.type()) {
    case T::object: {
      out.push_back('{');
      bool first = true;
      // Members come out in the object's own iteration order, with no added spaces.
      for (const auto& [key, member] : value.items()) {
        if (!first) out.push_back(',');
        first = false;
        append_json_string(out, key, mode);
        out.push_back(':');
        write_value(out, member, mode);
      }
      out.push_back('}');
      break;
    }
    case T::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& element : value) {
        if (!first) out.push_back(',');
        first = false;
        write_value(out, element, mode);
      }
      out.push_back(']');
      break;
    }
    case T::string:
      append_json_string(out, value.get_ref<const std::string&>(), mode);
      break;
    case T::boolean:
      out += value.get<bool>() ? "true" : "false";
      break;
    case T::number_integer:
      fmt::format_to(std::back_inserter(out), "{}", value.get<std::int64_t>());
      break;
    case T::number_unsigned:
      fmt::format_to(std::back_inserter(out), "{}", value.get<std::uint64_t>());
      break;
    case T::number_float:
      fmt::format_to(std::back_inserter(out), "{}", value.get<double>());
      break;
    case T::null:
    // Binary and discarded values have no JSON form here and are written as null.
    case T::binary:
    case T::discarded:
      out += "null";
      break;
  }
}

}  // namespace

void append_json_string(std::string& out, std::string_view text, JsonTextMode mode) {
  out.push_back('"');
  std::size_t pos = 0;
  while (pos < text.size()) {
    unsigned char byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      ++pos;
      switch (byte) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
          // DEL is escaped only in header_argument mode; in reply mode it is written raw.
          if (byte < 0x20 || (byte == 0x7F && mode == JsonTextMode::header_argument)) {
            append_u_escape(out, byte);
          } else {
            out.push_back(static_cast<char>(byte));
          }
      }
      continue;
    }
    std::size_t start = pos;
    // next_code_point moves pos past the whole sequence, or past the ill-formed bytes it turned
    // into U+FFFD.
    char32_t cp = next_code_point(text, pos);
    if (mode == JsonTextMode::header_argument) {
      if (cp > 0xFFFF) {
        char32_t v = cp - 0x10000;
        append_u_escape(out, 0xD800 + (v >> 10));
        append_u_escape(out, 0xDC00 + (v & 0x3FF));
      } else {
        append_u_escape(out, cp);
      }
    } else if (cp == 0xFFFD) {
      // Writes the encoded replacement character instead of the source bytes, which may be
      // ill-formed, so reply text stays valid UTF-8.
      out += "\xEF\xBF\xBD";
    } else {
      out.append(text.substr(start, pos - start));
    }
  }
  out.push_back('"');
}

std::string write_json(const nlohmann::json& value, JsonTextMode mode) {
  std::string out;
  write_value(out, value, mode);
  return out;
}

}  // namespace lumivex::ingest
