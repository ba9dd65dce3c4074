// EXIF reader: finds the EXIF block of a photo and the fields of its primary
// image (IFD0 and the Exif IFD that IFD0 points to; IFD1 is never read).
//
// The container is recognised from the first SNIFF_SIZE bytes, in this order:
// TIFF (II*\0 / MM\0*), JPEG (first APP1 starting "Exif\0\0"), PNG (eXIf
// chunk), HEIF (first ftyp box lists mif1 or msf1 among its compatible
// brands; the Exif item) and WebP (EXIF chunk). Only the structures on the way
// to the directories are read, through a buffered reader; every offset, count
// and size is checked against the source, so malformed data is a failure and
// never a crash or an endless loop.
//
// An ExifReader is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "exif/buffered_reader.h"
#include "exif/byte_source.h"

namespace lumivex::exif {

inline constexpr std::size_t SNIFF_SIZE = 4096;

inline constexpr std::uint16_t TAG_DATE_TIME = 0x0132;           // IFD0
inline constexpr std::uint16_t TAG_EXIF_IFD_POINTER = 0x8769;    // IFD0
inline constexpr std::uint16_t TAG_DATE_TIME_ORIGINAL = 0x9003;  // Exif IFD

inline constexpr std::uint16_t TYPE_ASCII = 2;

// The longest first string of an ASCII value read, in bytes (the size of a
// JPEG segment; a date text is 20): memory stays bounded whatever the count.
inline constexpr std::size_t FIRST_STRING_LIMIT = 65536;

enum class Directory { ifd0, exif };

enum class Container { tiff, jpeg, png, heif, webp };

struct ExifError {
  std::string text;
};

// One directory entry as stored: the type is the raw TIFF type number.
struct Field {
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  std::uint64_t value_offset = 0;  // absolute offset of the value in the source
};

class ExifReader {
 public:
  explicit ExifReader(ByteSource& source) : reader_(source) {}

  // Recognises the container and reads the primary image's directories.
  tl::expected<void, ExifError> read();

  Container container() const { return container_; }

  // The first entry with this tag in that directory, or nothing.
  std::optional<Field> find(Directory directory, std::uint16_t tag) const;

  // The first of the strings of an ASCII field's value (its bytes cut at
  // every NUL, one empty piece at the end dropped): "abc\0def" gives "abc",
  // "abc" gives "abc", "\0x" gives "", no bytes give nothing. Only the bytes
  // up to the first NUL are read. Fails for another type, a value that cannot
  // be read there, or a first string longer than FIRST_STRING_LIMIT.
  tl::expected<std::optional<std::string>, ExifError> first_ascii_string(const Field& field);

 private:
  BufferedReader reader_;
  Container container_ = Container::tiff;
  std::vector<Field> ifd0_;
  std::vector<Field> exif_;
};

}  // namespace lumivex::exif
