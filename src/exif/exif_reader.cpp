/*
 * Locates the TIFF structure that carries a photo's EXIF data inside a TIFF, JPEG, PNG, HEIF or
 * WebP container, then parses its IFD0 and the Exif IFD it points to. read() sniffs the leading
 * window, a find_*_exif function walks that container's segments, chunks or boxes to return a
 * Span, and read_tiff() parses the header and directories into the Field lists that ExifReader
 * keeps. Fields record only where their values lie; first_ascii_string() reads a value later
 * through the same BufferedReader. Each walk fails with an ExifError as soon as an offset, size or
 * read falls outside the source.
 */
#include "exif/exif_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace lumivex::exif {
namespace {

using Unexpected = tl::unexpected<ExifError>;

Unexpected fail(std::string text) { return Unexpected(ExifError{std::move(text)}); }

// A run of the source that holds one TIFF structure (offsets are relative to
// its start).
struct Span {
  std::uint64_t start = 0;
  std::uint64_t length = 0;
};

// Big-endian decoders over raw bytes; p must have the 2, 4 or 8 bytes read valid behind it.
std::uint16_t be16(const std::byte* p) {
  return static_cast<std::uint16_t>((std::to_integer<unsigned>(p[0]) << 8) |
                                    std::to_integer<unsigned>(p[1]));
}
std::uint32_t be32(const std::byte* p) {
  return (static_cast<std::uint32_t>(be16(p)) << 16) | be16(p + 2);
}
std::uint64_t be64(const std::byte* p) {
  return (static_cast<std::uint64_t>(be32(p)) << 32) | be32(p + 4);
}
// Little-endian counterparts, used for TIFF data marked II and for WebP chunk lengths.
std::uint16_t le16(const std::byte* p) {
  return static_cast<std::uint16_t>(std::to_integer<unsigned>(p[0]) |
                                    (std::to_integer<unsigned>(p[1]) << 8));
}
std::uint32_t le32(const std::byte* p) {
  return static_cast<std::uint32_t>(le16(p)) | (static_cast<std::uint32_t>(le16(p + 2)) << 16);
}

bool same(const std::byte* p, std::string_view text) {
  return std::memcmp(p, text.data(), text.size()) == 0;
}

// Size in bytes of one value of a TIFF field type; 0 for unknown types.
unsigned type_size(std::uint16_t type) {
  switch (type) {
    case 1:
    case 2:
    case 6:
    case 7:
      return 1;  // BYTE ASCII SBYTE UNDEFINED
    case 3:
    case 8:
      return 2;  // SHORT SSHORT
    case 4:
    case 9:
    case 11:
    case 13:
      return 4;  // LONG SLONG FLOAT IFD
    case 5:
    case 10:
    case 12:
      return 8;  // RATIONAL SRATIONAL DOUBLE
    default:
      return 0;
  }
}

// Sentinel value_offset for a field whose value cannot be located; first_ascii_string() checks for
// it.
constexpr std::uint64_t kUnreadable = ~std::uint64_t{0};

// Reads the entries of one IFD; fields whose value lies outside the
// structure keep value_offset kUnreadable and fail only when read.
tl::expected<std::vector<Field>, ExifError> read_ifd(BufferedReader& reader, Span tiff, bool little,
                                                     std::uint64_t offset) {
  // The IFD must start after the 8-byte header and leave room for its 2-byte entry count; the
  // order of the tests keeps the subtraction from underflowing.
  if (offset < 8 || offset > tiff.length || tiff.length - offset < 2) {
    return fail("IFD offset outside the TIFF structure");
  }
  std::byte head[2];
  if (!reader.read(tiff.start + offset, head, 2)) return fail("IFD unreadable");
  std::uint64_t count = little ? le16(head) : be16(head);
  // Each entry is 12 bytes; dividing the room left, instead of multiplying count, avoids overflow.
  // With length 100 and offset 8, at most (100 - 8 - 2) / 12 = 7 entries fit.
  if ((tiff.length - offset - 2) / 12 < count) return fail("IFD entries past the end");
  std::vector<Field> fields;
  fields.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint64_t at = offset + 2 + 12 * i;
    std::byte e[12];
    if (!reader.read(tiff.start + at, e, sizeof e)) return fail("IFD entry unreadable");
    Field f;
    f.tag = little ? le16(e) : be16(e);
    f.type = little ? le16(e + 2) : be16(e + 2);
    f.count = little ? le32(e + 4) : be32(e + 4);
    // count is at most 2^32 - 1 and a type size at most 8, so the product fits in 64 bits.
    std::uint64_t total = std::uint64_t{f.count} * type_size(f.type);
    if (type_size(f.type) == 0) {
      f.value_offset = kUnreadable;
    } else if (total <= 4) {
      // Values of up to 4 bytes are stored inline in the entry's last 4 bytes, at entry offset 8.
      f.value_offset = tiff.start + at + 8;
    } else {
      std::uint64_t value = little ? le32(e + 8) : be32(e + 8);
      // Otherwise those 4 bytes give the value's offset from the TIFF start, and the whole value
      // must fit: 10 RATIONALs (80 bytes) at offset 40 need a length of at least 120.
      bool inside = value <= tiff.length && total <= tiff.length - value;
      f.value_offset = inside ? tiff.start + value : kUnreadable;
    }
    fields.push_back(f);
  }
  return fields;
}

// Scans in stored order, so a repeated tag yields its first entry; the pointer stays valid only
// while the vector is unchanged.
const Field* first_with_tag(const std::vector<Field>& fields, std::uint16_t tag) {
  for (const Field& f : fields) {
    if (f.tag == tag) return &f;
  }
  return nullptr;
}

// IFD0 and its Exif IFD of the TIFF structure in `tiff`.
tl::expected<void, ExifError> read_tiff(BufferedReader& reader, Span tiff, std::vector<Field>& ifd0,
                                        std::vector<Field>& exif) {
  // Rejects a Span that runs past the source before any header is read; the test avoids adding
  // start and length.
  if (tiff.start > reader.size() || tiff.length > reader.size() - tiff.start) {
    return fail("TIFF structure past the end of the file");
  }
  if (tiff.length < 8) return fail("TIFF header truncated");
  std::byte h[8];
  if (!reader.read(tiff.start, h, sizeof h)) return fail("TIFF header unreadable");
  bool little;
  if (same(h, "II") && le16(h + 2) == 42) {
    little = true;
  } else if (same(h, "MM") && be16(h + 2) == 42) {
    little = false;
  } else {
    return fail("not a TIFF header");
  }
  std::uint64_t ifd0_offset = little ? le32(h + 4) : be32(h + 4);
  auto first = read_ifd(reader, tiff, little, ifd0_offset);
  if (!first) return Unexpected(first.error());
  ifd0 = std::move(*first);

  const Field* pointer = first_with_tag(ifd0, TAG_EXIF_IFD_POINTER);
  if (pointer == nullptr) return {};
  // A LONG or IFD value with count 1 is 4 bytes and therefore inline, so value_offset is never
  // kUnreadable here.
  if ((pointer->type != 4 && pointer->type != 13) || pointer->count != 1) {
    return fail("Exif IFD pointer malformed");
  }
  std::byte v[4];
  if (!reader.read(pointer->value_offset, v, 4)) return fail("Exif IFD pointer unreadable");
  std::uint64_t exif_offset = little ? le32(v) : be32(v);
  // Only a pointer back to IFD0 is rejected; no directory after the Exif IFD is followed.
  if (exif_offset == ifd0_offset) return fail("Exif IFD loops to IFD0");
  auto second = read_ifd(reader, tiff, little, exif_offset);
  if (!second) return Unexpected(second.error());
  exif = std::move(*second);
  return {};
}

// JPEG: the first APP1 segment whose data begin "Exif\0\0", walking the
// segments from the start until the scan data.
tl::expected<Span, ExifError> find_jpeg_exif(BufferedReader& reader) {
  // Starts after the 2-byte SOI marker that read() already matched.
  std::uint64_t pos = 2;
  const std::uint64_t size = reader.size();
  while (true) {
    std::byte m[2];
    if (!reader.read(pos, m, 2)) return fail("JPEG ends before an Exif segment");
    if (std::to_integer<unsigned>(m[0]) != 0xFF) return fail("JPEG marker expected");
    unsigned marker = std::to_integer<unsigned>(m[1]);
    // Advancing one byte over 0xFF padding re-reads with the next byte as the marker code.
    if (marker == 0xFF) {  // fill byte
      pos += 1;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      pos += 2;
      continue;
    }
    // SOS, SOI, EOI or a stuffed 0x00 end the search: the Exif segment is looked for only before
    // the scan data.
    if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA || marker == 0x00) {
      return fail("no Exif segment before the image data");
    }
    std::byte l[2];
    if (!reader.read(pos + 2, l, 2)) return fail("JPEG segment truncated");
    // The length counts its own 2 bytes but not the marker, so the next marker lies 2 + length
    // past pos.
    std::uint64_t length = be16(l);
    if (length < 2) return fail("JPEG segment length");
    if (marker == 0xE1 && length >= 2 + 6) {
      std::byte id[6];
      if (!reader.read(pos + 4, id, 6)) return fail("JPEG segment truncated");
      if (std::memcmp(id, "Exif\0\0", 6) == 0) {
        std::uint64_t start = pos + 4 + 6;
        // Length 256 gives a span of 256 - 2 - 6 = 248 bytes starting 10 bytes after the marker.
        std::uint64_t len = length - 2 - 6;
        if (start > size || len > size - start) return fail("Exif segment truncated");
        return Span{start, len};
      }
    }
    pos += 2 + length;
  }
}

// PNG: the eXIf chunk.
tl::expected<Span, ExifError> find_png_exif(BufferedReader& reader) {
  // Skips the 8-byte signature; a chunk is 4 bytes of length, 4 of type, the data and a 4-byte
  // CRC, hence the step of 12 + length.
  std::uint64_t pos = 8;
  while (true) {
    std::byte c[8];
    if (!reader.read(pos, c, 8)) return fail("PNG ends before an eXIf chunk");
    std::uint64_t length = be32(c);
    if (length > 0x7FFFFFFF) return fail("PNG chunk length");
    // The span is not checked against the source here; read_tiff() rejects one that runs past the
    // end.
    if (same(c + 4, "eXIf")) return Span{pos + 8, length};
    if (same(c + 4, "IEND")) return fail("PNG without eXIf chunk");
    pos += 12 + length;
  }
}

// WebP: the EXIF chunk (a leading "Exif\0\0" that some writers add is skipped).
tl::expected<Span, ExifError> find_webp_exif(BufferedReader& reader) {
  // Skips the 12-byte RIFF header; each chunk has a 4-byte FourCC and a 4-byte little-endian
  // length.
  std::uint64_t pos = 12;
  while (true) {
    std::byte c[8];
    if (!reader.read(pos, c, 8)) return fail("WebP ends before an EXIF chunk");
    std::uint64_t length = le32(c + 4);
    if (same(c, "EXIF")) {
      std::byte id[6];
      // When the identifier is absent or cannot be read, the whole chunk is taken as the TIFF
      // data.
      if (length >= 6 && reader.read(pos + 8, id, 6) && std::memcmp(id, "Exif\0\0", 6) == 0) {
        return Span{pos + 8 + 6, length - 6};
      }
      return Span{pos + 8, length};
    }
    // Chunk data are padded to an even size: a length of 5 advances pos by 8 + 5 + 1 = 14.
    pos += 8 + length + (length & 1);
  }
}

// An ISO base media box: where its contents start and how long they are.
struct Box {
  std::array<char, 4> type{};
  std::uint64_t start = 0;    // offset of the box header
  std::uint64_t content = 0;  // offset of the contents
  std::uint64_t end = 0;      // offset just past the box
};

// The box whose header starts at pos, inside [pos, limit).
tl::expected<Box, ExifError> read_box(BufferedReader& reader, std::uint64_t pos,
                                      std::uint64_t limit) {
  std::byte h[16];
  // h holds the 8-byte header and, for a 64-bit size, 8 more bytes; the header must fit before
  // limit.
  if (pos > limit || limit - pos < 8 || !reader.read(pos, h, 8)) return fail("box truncated");
  Box box;
  std::memcpy(box.type.data(), h + 4, 4);
  box.start = pos;
  std::uint64_t size = be32(h);
  std::uint64_t header = 8;
  // Size 1 means a 64-bit size follows the type; size 0 means the box runs to limit.
  if (size == 1) {
    if (limit - pos < 16 || !reader.read(pos + 8, h + 8, 8)) return fail("box truncated");
    size = be64(h + 8);
    header = 16;
  } else if (size == 0) {
    size = limit - pos;
  }
  // A size below its own header or past limit is refused, so end always lies in (pos, limit].
  if (size < header || size > limit - pos) return fail("box size");
  box.content = pos + header;
  box.end = pos + size;
  return box;
}

bool is_type(const Box& box, std::string_view type) {
  return std::memcmp(box.type.data(), type.data(), 4) == 0;
}

// The first box of `type` among the boxes that fill [pos, limit).
tl::expected<Box, ExifError> find_box(BufferedReader& reader, std::uint64_t pos,
                                      std::uint64_t limit, std::string_view type) {
  // Each box ends at least 8 bytes after it starts, so the walk always advances and ends.
  while (pos < limit) {
    auto box = read_box(reader, pos, limit);
    if (!box) return box;
    if (is_type(*box, type)) return box;
    pos = box->end;
  }
  return fail("box not found");
}

// Sequential big-endian reads inside one box.
class BoxCursor {
 public:
  // pos must not exceed end; number() checks the room left before each read, so pos stays within
  // end.
  BoxCursor(BufferedReader& reader, std::uint64_t pos, std::uint64_t end)
      : reader_(reader), pos_(pos), end_(end) {}
  // Reads an unsigned number of `width` bytes (0, 1, 2, 4 or 8).
  bool number(unsigned width, std::uint64_t& out) {
    std::byte b[8];
    if (width > 8 || end_ - pos_ < width) return false;
    // Width 0 reads nothing and leaves out at 0, which is how iloc fields of width zero read.
    if (width > 0 && !reader_.read(pos_, b, width)) return false;
    out = 0;
    for (unsigned i = 0; i < width; ++i) out = (out << 8) | std::to_integer<unsigned>(b[i]);
    pos_ += width;
    return true;
  }
  std::uint64_t pos() const { return pos_; }

 private:
  BufferedReader& reader_;
  std::uint64_t pos_;
  std::uint64_t end_;
};

bool valid_iloc_width(std::uint64_t w) { return w == 0 || w == 4 || w == 8; }

// The item ID of the first item of type "Exif" in the iinf box.
tl::expected<std::uint64_t, ExifError> exif_item_id(BufferedReader& reader, const Box& iinf) {
  // iinf is a full box: 1 byte version, 3 bytes flags, then an entry count that is 16-bit in
  // version 0 and 32-bit otherwise.
  BoxCursor c(reader, iinf.content, iinf.end);
  std::uint64_t version, flags, entries;
  if (!c.number(1, version) || !c.number(3, flags)) return fail("iinf truncated");
  if (!c.number(version == 0 ? 2 : 4, entries)) return fail("iinf truncated");
  std::uint64_t pos = c.pos();
  // Also stops at the end of iinf, so an inflated entry count cannot read beyond it; children
  // other than infe are skipped.
  for (std::uint64_t i = 0; i < entries && pos < iinf.end; ++i) {
    auto infe = read_box(reader, pos, iinf.end);
    if (!infe) return Unexpected(infe.error());
    pos = infe->end;
    if (!is_type(*infe, "infe")) continue;
    BoxCursor e(reader, infe->content, infe->end);
    std::uint64_t v, fl, id, protection;
    if (!e.number(1, v) || !e.number(3, fl)) return fail("infe truncated");
    // infe versions 0 and 1 carry no item type, so such entries are passed over.
    if (v < 2) continue;
    // Version 2 has a 16-bit item ID, later versions a 32-bit one, followed by a 16-bit protection
    // index and the 4-byte item type.
    if (!e.number(v == 2 ? 2 : 4, id) || !e.number(2, protection)) return fail("infe truncated");
    std::byte type[4];
    if (e.pos() > infe->end || infe->end - e.pos() < 4 || !reader.read(e.pos(), type, 4)) {
      return fail("infe truncated");
    }
    if (same(type, "Exif")) return id;
  }
  return fail("no Exif item");
}

// Where the item's one extent lies in the file.
tl::expected<Span, ExifError> item_extent(BufferedReader& reader, const Box& meta, const Box& iloc,
                                          std::uint64_t item) {
  BoxCursor c(reader, iloc.content, iloc.end);
  std::uint64_t version, flags, sizes, sizes2, count;
  if (!c.number(1, version) || !c.number(3, flags)) return fail("iloc truncated");
  if (version > 2) return fail("iloc version");
  if (!c.number(1, sizes) || !c.number(1, sizes2)) return fail("iloc truncated");
  // The first byte gives offset and length widths, the second base-offset and, from version 1,
  // index widths; 0x44 0x40 means 4-byte offsets, lengths and base offsets with no index.
  std::uint64_t offset_size = sizes >> 4, length_size = sizes & 15;
  std::uint64_t base_size = sizes2 >> 4, index_size = version >= 1 ? (sizes2 & 15) : 0;
  if (!valid_iloc_width(offset_size) || !valid_iloc_width(length_size) ||
      !valid_iloc_width(base_size) || !valid_iloc_width(index_size)) {
    return fail("iloc field size");
  }
  // Item count and item IDs are 16-bit before version 2 and 32-bit from it.
  if (!c.number(version < 2 ? 2 : 4, count)) return fail("iloc truncated");
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint64_t id, method = 0, data_ref, base, extents;
    if (!c.number(version < 2 ? 2 : 4, id)) return fail("iloc truncated");
    if (version >= 1) {
      if (!c.number(2, method)) return fail("iloc truncated");
      method &= 15;
    }
    if (!c.number(2, data_ref) || !c.number(static_cast<unsigned>(base_size), base) ||
        !c.number(2, extents)) {
      return fail("iloc truncated");
    }
    std::uint64_t first_offset = 0, first_length = 0;
    // Extents whose fields all have width zero take no bytes and hold zeros:
    // there is nothing to pass.
    const bool empty_extents = index_size + offset_size + length_size == 0;
    // Every item's extents are parsed, not only the wanted one's, because they lie before the next
    // item's entry.
    for (std::uint64_t k = 0; k < extents && !empty_extents; ++k) {
      std::uint64_t index, off, len;
      if (!c.number(static_cast<unsigned>(index_size), index) ||
          !c.number(static_cast<unsigned>(offset_size), off) ||
          !c.number(static_cast<unsigned>(length_size), len)) {
        return fail("iloc truncated");
      }
      if (k == 0) {
        first_offset = off;
        first_length = len;
      }
    }
    if (id != item) continue;
    if (extents != 1 || data_ref != 0) return fail("Exif item layout not supported");
    std::uint64_t origin = 0, limit = reader.size();
    // Method 1 places the data in the meta box's idat, so offsets count from its contents; method
    // 0 counts from the file start.
    if (method == 1) {
      auto idat = find_box(reader, meta.content + 4, meta.end, "idat");
      if (!idat) return Unexpected(idat.error());
      origin = idat->content;
      limit = idat->end;
    } else if (method != 0) {
      return fail("Exif item construction method");
    }
    // Base and offset are checked against the room in two steps so nothing overflows; afterwards
    // start lies within [origin, limit].
    if (base > limit - origin || first_offset > limit - origin - base) {
      return fail("Exif item outside the file");
    }
    std::uint64_t start = origin + base + first_offset;
    // A length of zero means the extent runs to the end of its data, the end of idat or of the
    // file.
    if (first_length == 0) first_length = limit - start;
    if (first_length > limit - start) return fail("Exif item outside the file");
    return Span{start, first_length};
  }
  return fail("Exif item has no location");
}

// HEIF: the Exif item of the top-level meta box. Its data begin with a
// 4-byte offset to the TIFF header.
tl::expected<Span, ExifError> find_heif_exif(BufferedReader& reader) {
  auto meta = find_box(reader, 0, reader.size(), "meta");
  if (!meta) return Unexpected(meta.error());
  if (meta->end - meta->content < 4) return fail("meta truncated");
  std::uint64_t children = meta->content + 4;  // after version and flags
  auto iinf = find_box(reader, children, meta->end, "iinf");
  if (!iinf) return Unexpected(iinf.error());
  auto id = exif_item_id(reader, *iinf);
  if (!id) return Unexpected(id.error());
  auto iloc = find_box(reader, children, meta->end, "iloc");
  if (!iloc) return Unexpected(iloc.error());
  auto item = item_extent(reader, *meta, *iloc, *id);
  if (!item) return item;
  std::byte h[4];
  // The first 4 bytes give, big-endian, the offset of the TIFF header past them: with 6, the TIFF
  // data start 10 bytes into the item.
  if (item->length < 4 || !reader.read(item->start, h, 4)) return fail("Exif item truncated");
  std::uint64_t header_offset = be32(h);
  // The header offset may not pass the item's end, so the returned length never underflows.
  if (header_offset > item->length - 4) return fail("Exif item header offset");
  return Span{item->start + 4 + header_offset, item->length - 4 - header_offset};
}

// Whether the first ftyp box among the boxes in the leading bytes lists
// mif1 or msf1 among its compatible brands.
bool heif_brand(std::span<const std::byte> head) {
  std::uint64_t pos = 0;
  while (head.size() - pos >= 8) {
    std::uint64_t size = be32(head.data() + pos);
    std::uint64_t header = 8;
    if (size == 1) {
      if (head.size() - pos < 16) return false;
      size = be64(head.data() + pos + 8);
      header = 16;
    }
    bool is_ftyp = same(head.data() + pos + 4, "ftyp");
    // Size 0 runs to the end of the file; the largest possible value makes the checks below treat
    // the box as reaching past head.
    if (size == 0) size = ~std::uint64_t{0} - pos;  // to the end of the file
    if (size < header) return false;
    if (is_ftyp) {
      std::uint64_t end = size < head.size() - pos ? pos + size : head.size();
      // An ftyp holds a major brand and a minor version (8 bytes) before its compatible brands,
      // scanned 4 bytes at a time up to the box end or the end of head.
      for (std::uint64_t b = pos + header + 8; b + 4 <= end; b += 4) {
        if (same(head.data() + b, "mif1") || same(head.data() + b, "msf1")) return true;
      }
      return false;
    }
    // A box that reaches or passes the end of head leaves the next box unseen, so the test gives
    // up.
    if (size >= head.size() - pos) return false;
    pos += size;
  }
  return false;
}

}  // namespace

// Clears both directories first so fields from an earlier call never remain.
tl::expected<void, ExifError> ExifReader::read() {
  ifd0_.clear();
  exif_.clear();
  // The leading bytes stay valid until the next read: every test on them
  // below runs before the chosen container is read.
  static_assert(SNIFF_SIZE <= READ_WINDOW_SIZE);
  // The window may hold fewer than SNIFF_SIZE bytes, or none for an empty or unreadable source;
  // each test checks the length it needs.
  std::span<const std::byte> head = reader_.window_at(0);
  if (head.size() > SNIFF_SIZE) head = head.first(SNIFF_SIZE);

  auto starts = [&](std::string_view magic) {
    return head.size() >= magic.size() && same(head.data(), magic);
  };
  // Stays at this failure, with container_ keeping its previous value, when no signature matches.
  tl::expected<Span, ExifError> tiff = fail("container not recognised");
  if (starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4))) {
    container_ = Container::tiff;
    tiff = Span{0, reader_.size()};
  } else if (starts("\xFF\xD8")) {
    container_ = Container::jpeg;
    tiff = find_jpeg_exif(reader_);
  } else if (starts("\x89PNG\r\n\x1A\n")) {
    container_ = Container::png;
    tiff = find_png_exif(reader_);
  } else if (heif_brand(head)) {
    container_ = Container::heif;
    tiff = find_heif_exif(reader_);
  } else if (head.size() >= 12 && same(head.data(), "RIFF") && same(head.data() + 8, "WEBP")) {
    container_ = Container::webp;
    tiff = find_webp_exif(reader_);
  }
  if (!tiff) return Unexpected(tiff.error());
  return read_tiff(reader_, *tiff, ifd0_, exif_);
}

std::optional<Field> ExifReader::find(Directory directory, std::uint16_t tag) const {
  const Field* f = first_with_tag(directory == Directory::ifd0 ? ifd0_ : exif_, tag);
  if (f == nullptr) return std::nullopt;
  return *f;
}

tl::expected<std::optional<std::string>, ExifError> ExifReader::first_ascii_string(
    const Field& field) {
  if (field.type != TYPE_ASCII) return fail("not an ASCII field");
  if (field.value_offset == kUnreadable) return fail("value outside the TIFF structure");
  if (field.count == 0) return std::optional<std::string>();
  // Read in small pieces up to the first NUL: a date text takes one piece
  // however long the value is.
  std::string text;
  char piece[64];
  // Each step reads min(64, count - done) bytes: a count of 150 with no NUL takes pieces of 64, 64
  // and 22.
  for (std::uint64_t done = 0; done < field.count;) {
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(sizeof piece, field.count - done));
    if (!reader_.read(field.value_offset + done, piece, n)) return fail("value unreadable");
    const std::string_view got(piece, n);
    const std::size_t nul = got.find('\0');
    const std::string_view part = got.substr(0, nul);
    // Checked before appending, so text never grows past FIRST_STRING_LIMIT; the subtraction
    // cannot underflow because text.size() never exceeds the limit.
    if (part.size() > FIRST_STRING_LIMIT - text.size()) return fail("first string too long");
    text.append(part);
    if (nul != std::string_view::npos) break;
    done += n;
  }
  return text;
}

}  // namespace lumivex::exif
