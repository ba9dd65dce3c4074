// Test helper: writes minimal real EXIF containers (TIFF little- and
// big-endian, JPEG with an Exif APP1, PNG eXIf, HEIF Exif item, WebP EXIF
// chunk) into byte strings, plus the knobs that make broken ones.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivex::exif::fixtures {

constexpr std::uint16_t kAscii = 2, kShort = 3, kLong = 4, kUndefined = 7;

struct Entry {
  std::uint16_t tag = 0;
  std::uint16_t type = kAscii;
  std::uint32_t count = 0;
  std::string value;  // the value's bytes as stored (SHORT/LONG: see number_entry)
  std::optional<std::uint32_t> offset_override;  // written instead of the value's offset
};

// An ASCII entry whose bytes are `text` plus one NUL.
inline Entry ascii_entry(std::uint16_t tag, std::string_view text) {
  std::string v(text);
  v.push_back('\0');
  return {tag, kAscii, static_cast<std::uint32_t>(v.size()), v, std::nullopt};
}

// An entry of raw bytes with a given type and count.
inline Entry raw_entry(std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                       std::string bytes) {
  return {tag, type, count, std::move(bytes), std::nullopt};
}

struct TiffSpec {
  bool little = true;
  std::vector<Entry> ifd0;
  std::optional<std::vector<Entry>> exif;     // adds the 0x8769 pointer to IFD0
  std::vector<Entry> ifd1;                    // linked as IFD0's next IFD
  std::optional<std::uint32_t> ifd0_offset;   // instead of the real one
  std::optional<std::uint32_t> exif_pointer;  // instead of the real one
};

class Writer {
 public:
  explicit Writer(bool little) : little_(little) {}
  void u16(std::string& s, std::uint16_t v) const {
    if (little_) {
      s.push_back(static_cast<char>(v & 0xFF));
      s.push_back(static_cast<char>(v >> 8));
    } else {
      s.push_back(static_cast<char>(v >> 8));
      s.push_back(static_cast<char>(v & 0xFF));
    }
  }
  void u32(std::string& s, std::uint32_t v) const {
    if (little_) {
      u16(s, static_cast<std::uint16_t>(v & 0xFFFF));
      u16(s, static_cast<std::uint16_t>(v >> 16));
    } else {
      u16(s, static_cast<std::uint16_t>(v >> 16));
      u16(s, static_cast<std::uint16_t>(v & 0xFFFF));
    }
  }

 private:
  bool little_;
};

inline std::string be32(std::uint32_t v) {
  std::string s;
  Writer(false).u32(s, v);
  return s;
}
inline std::string le32(std::uint32_t v) {
  std::string s;
  Writer(true).u32(s, v);
  return s;
}
inline std::string be16(std::uint16_t v) {
  std::string s;
  Writer(false).u16(s, v);
  return s;
}

// A LONG entry holding one number (encoded in the TIFF's byte order later).
inline Entry long_entry(std::uint16_t tag, std::uint32_t value, bool little) {
  std::string v;
  Writer(little).u32(v, value);
  return {tag, kLong, 1, v, std::nullopt};
}

inline std::string make_tiff(const TiffSpec& spec) {
  Writer w(spec.little);
  std::vector<Entry> ifd0 = spec.ifd0;
  const std::size_t ifd_size0 = 2 + 12 * (ifd0.size() + (spec.exif ? 1 : 0)) + 4;
  const std::size_t ifd0_at = 8;
  const std::size_t exif_at = ifd0_at + ifd_size0;
  const std::size_t exif_size = spec.exif ? 2 + 12 * spec.exif->size() + 4 : 0;
  const std::size_t ifd1_at = exif_at + exif_size;
  const std::size_t ifd1_size = spec.ifd1.empty() ? 0 : 2 + 12 * spec.ifd1.size() + 4;
  std::size_t data_at = ifd1_at + ifd1_size;
  if (spec.exif) {
    ifd0.push_back(long_entry(
        0x8769, spec.exif_pointer.value_or(static_cast<std::uint32_t>(exif_at)), spec.little));
  }
  std::string data;
  auto write_ifd = [&](std::string& out, const std::vector<Entry>& entries, std::uint32_t next) {
    w.u16(out, static_cast<std::uint16_t>(entries.size()));
    for (const Entry& e : entries) {
      w.u16(out, e.tag);
      w.u16(out, e.type);
      w.u32(out, e.count);
      if (e.offset_override) {
        w.u32(out, *e.offset_override);
      } else if (e.value.size() <= 4) {
        std::string inline_value = e.value;
        inline_value.resize(4, '\0');
        out += inline_value;
      } else {
        w.u32(out, static_cast<std::uint32_t>(data_at + data.size()));
        data += e.value;
        if (data.size() % 2) data.push_back('\0');
      }
    }
    w.u32(out, next);
  };
  std::string out = spec.little ? std::string("II*\0", 4) : std::string("MM\0*", 4);
  w.u32(out, spec.ifd0_offset.value_or(static_cast<std::uint32_t>(ifd0_at)));
  write_ifd(out, ifd0, spec.ifd1.empty() ? 0 : static_cast<std::uint32_t>(ifd1_at));
  if (spec.exif) write_ifd(out, *spec.exif, 0);
  if (!spec.ifd1.empty()) write_ifd(out, spec.ifd1, 0);
  return out + data;
}

// A TIFF with DateTimeOriginal in the Exif IFD and/or DateTime in IFD0.
inline std::string dated_tiff(std::optional<std::string_view> original,
                              std::optional<std::string_view> date_time, bool little = true) {
  TiffSpec spec;
  spec.little = little;
  spec.ifd0.push_back(ascii_entry(0x010F, "Lumivex Test Camera"));
  if (date_time) spec.ifd0.push_back(ascii_entry(0x0132, *date_time));
  spec.exif = std::vector<Entry>{};
  if (original) spec.exif->push_back(ascii_entry(0x9003, *original));
  return make_tiff(spec);
}

// JPEG: SOI, optional JFIF APP0 and XMP APP1, then the Exif APP1, then SOS.
inline std::string make_jpeg(const std::string& tiff, bool other_segments_first = true) {
  std::string out = "\xFF\xD8";
  auto segment = [&](unsigned char marker, const std::string& body) {
    out.push_back('\xFF');
    out.push_back(static_cast<char>(marker));
    out += be16(static_cast<std::uint16_t>(body.size() + 2));
    out += body;
  };
  if (other_segments_first) {
    segment(0xE0, std::string("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14));
    segment(0xE1, std::string("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 41));
  }
  segment(0xE1, std::string("Exif\0\0", 6) + tiff);
  segment(0xDB, std::string(65, '\x01'));
  segment(0xDA, std::string("\x01\x01\0\0\x3F\0", 6));
  out += "\x12\x34\xFF\xD9";
  return out;
}

inline std::string png_chunk(std::string_view type, const std::string& body) {
  return be32(static_cast<std::uint32_t>(body.size())) + std::string(type) + body + be32(0);
}

inline std::string make_png(const std::string& tiff) {
  std::string out = "\x89PNG\r\n\x1A\n";
  out += png_chunk("IHDR", std::string("\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0", 13));
  out += png_chunk("eXIf", tiff);
  out += png_chunk("IDAT", "x");
  out += png_chunk("IEND", "");
  return out;
}

inline std::string box(std::string_view type, const std::string& body) {
  return be32(static_cast<std::uint32_t>(body.size() + 8)) + std::string(type) + body;
}
inline std::string full_box(std::string_view type, unsigned version, const std::string& body) {
  return box(type, std::string(1, static_cast<char>(version)) + std::string(3, '\0') + body);
}

// HEIF: ftyp (major brand, then the compatible brands), meta with iinf and
// iloc naming one Exif item, and mdat holding it (4-byte header offset,
// "Exif\0\0", the TIFF).
inline std::string make_heif(const std::string& tiff, std::string_view major = "heic",
                             std::vector<std::string> compatible = {"mif1", "heic"}) {
  std::string ftyp_body = std::string(major) + be32(0);
  for (const auto& b : compatible) ftyp_body += b;
  std::string ftyp = box("ftyp", ftyp_body);
  std::string infe1 = full_box("infe", 2, be16(1) + be16(0) + "hvc1" + std::string("\0", 1));
  std::string infe2 = full_box("infe", 2, be16(2) + be16(0) + "Exif" + std::string("\0", 1));
  std::string iinf = full_box("iinf", 0, be16(2) + infe1 + infe2);
  std::string item = be32(6) + std::string("Exif\0\0", 6) + tiff;
  // iloc version 0: offset_size 4, length_size 4, base_offset_size 0.
  auto iloc_for = [&](std::uint32_t item_offset) {
    std::string body = std::string("\x44\x00", 2) + be16(2);
    body += be16(1) + be16(0) + be16(1) + be32(item_offset) + be32(4);
    body += be16(2) + be16(0) + be16(1) + be32(item_offset + 4) +
            be32(static_cast<std::uint32_t>(item.size()));
    return full_box("iloc", 0, body);
  };
  std::string hdlr = full_box("hdlr", 0, be32(0) + "pict" + std::string(13, '\0'));
  std::string meta = full_box("meta", 0, hdlr + iinf + iloc_for(0));
  std::uint32_t mdat_data = static_cast<std::uint32_t>(ftyp.size() + meta.size() + 8);
  meta = full_box("meta", 0, hdlr + iinf + iloc_for(mdat_data));
  // Item 1 (the image) is 4 bytes before the Exif item.
  return ftyp + meta + box("mdat", std::string("\0\0\0\0", 4) + item);
}

inline std::string make_webp(const std::string& tiff) {
  std::string body = "WEBP";
  auto chunk = [&](std::string_view type, const std::string& data) {
    body += std::string(type) + le32(static_cast<std::uint32_t>(data.size())) + data;
    if (data.size() % 2) body.push_back('\0');
  };
  chunk("VP8X", std::string("\x08\0\0\0\0\0\0\0\0\0", 10));
  chunk("VP8 ", std::string(11, '\x01'));
  chunk("EXIF", tiff);
  return "RIFF" + le32(static_cast<std::uint32_t>(body.size())) + body;
}

}  // namespace lumivex::exif::fixtures
