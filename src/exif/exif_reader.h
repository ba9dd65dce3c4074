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

// The longest ASCII value read, in bytes (the size of a JPEG segment): the
// strings of a longer one could take many times the file's size in memory.
inline constexpr std::uint32_t ASCII_VALUE_LIMIT = 65536;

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

  // An ASCII field's value cut at every NUL, one empty piece at the end
  // dropped: "abc\0" gives {"abc"}, no bytes give {}, "\0x" gives {"", "x"}.
  // Fails for another type, a value longer than ASCII_VALUE_LIMIT or one
  // that cannot be read.
  tl::expected<std::vector<std::string>, ExifError> ascii_strings(const Field& field);

 private:
  BufferedReader reader_;
  Container container_ = Container::tiff;
  std::vector<Field> ifd0_;
  std::vector<Field> exif_;
};

// Splits ASCII value bytes as ascii_strings() does.
std::vector<std::string> split_ascii_value(std::string_view bytes);

}  // namespace lumivex::exif
