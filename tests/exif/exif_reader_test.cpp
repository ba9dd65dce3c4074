/*
 * Tests ExifReader against byte strings built by the fixtures, each wrapped in a MemorySource or a
 * CountingSource. Every test calls read() first and only then asks for container(), find() or
 * first_ascii_string(), which is the order read_bytes also keeps. The tests cover each container
 * format, inputs that must be refused, tags looked up only in their own directory, type and
 * first-string rules, a bad value failing only its own field, and how many bytes the reader pulls
 * from its source.
 */
#include "exif/exif_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exif/exif_fixtures.h"

namespace lumivex::exif {
namespace {

using namespace fixtures;

// What the reader finds in a byte string: the container and the first
// string of each date tag ("<none>" absent, "<bad>" unreadable or not ASCII,
// "<no string>" a value of no bytes).
struct Found {
  // Stays false when read() fails; the other fields then keep their defaults.
  bool ok = false;
  Container container = Container::tiff;
  std::string original;
  std::string date_time;
};

// first_ascii_string yields a failure when the bytes can't be read or the type is not ASCII, an
// empty optional when the value has no bytes, and otherwise the string; each maps to one of
// Found's markers.
std::string first_string(ExifReader& reader, Directory dir, std::uint16_t tag) {
  auto field = reader.find(dir, tag);
  if (!field) return "<none>";
  auto first = reader.first_ascii_string(*field);
  if (!first) return "<bad>";
  if (!*first) return "<no string>";
  return **first;
}

Found read_bytes(const std::string& bytes) {
  MemorySource source({reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()});
  ExifReader reader(source);
  Found found;
  // When the read fails, the container and both date lookups are skipped.
  found.ok = reader.read().has_value();
  if (!found.ok) return found;
  found.container = reader.container();
  found.original = first_string(reader, Directory::exif, TAG_DATE_TIME_ORIGINAL);
  found.date_time = first_string(reader, Directory::ifd0, TAG_DATE_TIME);
  return found;
}

const std::string kDate = "2023:06:15 14:30:00";

TEST(ExifReader, ReadsEveryContainer) {
  // The same TIFF goes into every container, so every case expects the same two dates; DateTime
  // differs from kDate, so reading one tag in place of the other would fail.
  const std::string tiff = dated_tiff(kDate, "2011:11:11 11:11:11");
  struct Case {
    const char* what;
    std::string bytes;
    Container container;
  } cases[] = {
      {"tiff little-endian", tiff, Container::tiff},
      {"tiff big-endian", dated_tiff(kDate, "2011:11:11 11:11:11", false), Container::tiff},
      {"jpeg after other segments", make_jpeg(tiff), Container::jpeg},
      {"jpeg exif first", make_jpeg(tiff, false), Container::jpeg},
      {"png eXIf", make_png(tiff), Container::png},
      {"heif mif1", make_heif(tiff), Container::heif},
      {"heif msf1", make_heif(tiff, "heic", {"heic", "msf1"}), Container::heif},
      {"webp EXIF", make_webp(tiff), Container::webp},
  };
  // SCOPED_TRACE names the failing case, since every case runs in one test.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Found f = read_bytes(c.bytes);
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.container, c.container);
    EXPECT_EQ(f.original, kDate);
    EXPECT_EQ(f.date_time, "2011:11:11 11:11:11");
  }
}

TEST(ExifReader, RefusesUnknownAndBrokenData) {
  const std::string tiff = dated_tiff(kDate, std::nullopt);
  TiffSpec past_end;
  past_end.ifd0 = {ascii_entry(0x0132, kDate)};
  past_end.ifd0_offset = 4000;
  TiffSpec loop;
  loop.ifd0 = {ascii_entry(0x0132, kDate)};
  loop.exif = std::vector<Entry>{ascii_entry(0x9003, kDate)};
  // Offset 8 is where IFD0 itself starts.
  loop.exif_pointer = 8;  // the Exif IFD would be IFD0 again
  TiffSpec exif_past_end = loop;
  // Far beyond the file's end.
  exif_past_end.exif_pointer = 0xFFFFFFF0;
  TiffSpec pointer_type = loop;
  // Dropping the override keeps the real Exif offset, so only the type patched below is wrong.
  pointer_type.exif_pointer.reset();
  // IFD0 starts at 8, its count takes 2 bytes and the ASCII entry 12, so the pointer entry's type
  // begins at 8+2+12+2 = 24; in little-endian order a low byte of 3 makes it SHORT.
  std::string pointer_short = make_tiff(pointer_type);
  // Make the pointer's type SHORT: the entry after the one ASCII entry.
  pointer_short[8 + 2 + 12 + 2] = 3;
  TiffSpec huge_count;
  huge_count.ifd0 = {ascii_entry(0x0132, kDate)};
  std::string many = make_tiff(huge_count);
  // Offset 8 holds IFD0's entry count; 0xFFFF claims 2 + 12 × 65535 bytes of entries.
  many[8] = '\xFF';
  many[9] = '\xFF';  // 65535 entries in a file of a few bytes

  // mif1 appears only as the major brand, and the compatible list has neither mif1 nor msf1.
  const std::string heif_no_brand = make_heif(tiff, "mif1", {"heic", "heic"});
  std::string jpeg_no_exif = make_jpeg(tiff);
  // The first "Exif" is the APP1 identifier, because the JFIF and XMP bodies don't contain it;
  // renaming it leaves no Exif segment.
  jpeg_no_exif.replace(jpeg_no_exif.find("Exif"), 4, "Exix");

  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"text", "2023:06:15 14:30:00"},
      {"tiff magic only", std::string("II*\0", 4)},
      {"truncated header", std::string("MM\0*\0\0", 6)},
      {"truncated IFD", tiff.substr(0, 20)},
      {"IFD0 offset past the end", make_tiff(past_end)},
      {"IFD0 offset inside the header", std::string("II*\0\x04\0\0\0\0\0\0\0", 12)},
      {"Exif IFD loop", make_tiff(loop)},
      {"Exif IFD past the end", make_tiff(exif_past_end)},
      {"Exif pointer of type SHORT", pointer_short},
      {"entry count past the end", many},
      {"jpeg soi only", "\xFF\xD8"},
      {"jpeg without Exif APP1", jpeg_no_exif},
      {"jpeg truncated segment", make_jpeg(tiff).substr(0, 40)},
      {"png without eXIf", make_png(tiff).replace(12 + 25 + 4, 4, "tEXt")},
      {"heif with mif1 as major brand only", heif_no_brand},
      {"heif truncated", make_heif(tiff).substr(0, 120)},
      {"webp truncated", make_webp(tiff).substr(0, 40)},
      {"bigtiff", std::string("II+\0\x08\0\0\0", 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(read_bytes(c.bytes).ok);
  }
}

// An item location box whose offset, length and index fields all have width
// zero: its extents take no bytes, so a box of any size can claim 65535
// extents for each of its items.
TEST(ExifReader, ExtentsOfZeroWidthCostNothingToPass) {
  // ftyp and iinf declare one item, number 1, of type Exif.
  const std::string ftyp = box("ftyp", std::string("heic") + be32(0) + "mif1heic");
  const std::string infe = full_box("infe", 2, be16(1) + be16(0) + "Exif" + std::string("\0", 1));
  const std::string iinf = full_box("iinf", 0, be16(1) + infe);
  // Version 2 (32-bit item numbers); none of the items is the Exif item.
  constexpr std::uint32_t kItems = 1'000'000;
  // Zero bytes set offset, length, base offset and index widths to zero; then comes a 32-bit item
  // count.
  std::string iloc_body = std::string("\0\0", 2) + be32(kItems);
  // Each item takes 10 bytes: a 4-byte id, construction method, data reference index and a 2-byte
  // extent count.
  iloc_body.reserve(iloc_body.size() + kItems * 10);
  for (std::uint32_t i = 0; i < kItems; ++i)
    iloc_body += be32(100 + i) + be16(0) + be16(0) + be16(0xFFFF);
  const std::string heif = ftyp + full_box("meta", 0, iinf + full_box("iloc", 2, iloc_body));
  // 1,000,000 items × 65535 extents is about 65.5 billion extents in roughly 10 MB; the read must
  // fail.
  EXPECT_FALSE(read_bytes(heif).ok);
}

// Each date tag sits only in a directory that isn't its own, so both lookups must miss.
TEST(ExifReader, TagsCountOnlyInTheirOwnDirectory) {
  TiffSpec spec;
  spec.ifd0 = {ascii_entry(0x9003, "2001:01:01 00:00:00")};
  spec.exif = std::vector<Entry>{ascii_entry(0x0132, "2002:02:02 00:00:00")};
  spec.ifd1 = {ascii_entry(0x0132, "2003:03:03 00:00:00")};
  Found f = read_bytes(make_tiff(spec));
  ASSERT_TRUE(f.ok);
  EXPECT_EQ(f.original, "<none>");
  EXPECT_EQ(f.date_time, "<none>");
}

TEST(ExifReader, FieldValuesAndTypes) {
  TiffSpec spec;
  // 1 + 19 + 4 = 24 bytes, longer than 4, so the value is stored out of line and the first string
  // is empty.
  spec.ifd0 = {raw_entry(0x0132, kAscii, 24, std::string("\0", 1) + kDate + std::string(4, '\0'))};
  // The bytes are ASCII but the type is UNDEFINED (7), which first_ascii_string refuses.
  spec.exif = std::vector<Entry>{raw_entry(0x9003, kUndefined, 20, kDate + std::string("\0", 1))};
  std::string bytes = make_tiff(spec);
  MemorySource source({reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()});
  ExifReader reader(source);
  ASSERT_TRUE(reader.read());
  auto original = reader.find(Directory::exif, TAG_DATE_TIME_ORIGINAL);
  ASSERT_TRUE(original);
  EXPECT_EQ(original->type, kUndefined);
  EXPECT_FALSE(reader.first_ascii_string(*original));
  auto date_time = reader.find(Directory::ifd0, TAG_DATE_TIME);
  ASSERT_TRUE(date_time);
  auto first = reader.first_ascii_string(*date_time);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, std::optional<std::string>(""));  // the date after the NUL is not the first
}

TEST(ExifReader, FirstStringOfAsciiValues) {
  using namespace std::string_literals;
  // A first string of exactly this length passes; one byte more fails.
  const std::string longest(FIRST_STRING_LIMIT, 'x');
  struct Case {
    std::string what;
    std::string bytes;  // the whole value; the count is its size
    std::optional<std::string> first;
    bool fails = false;
  } cases[] = {
      {"no bytes", "", std::nullopt},
      {"one string", "abc\0"s, "abc"},
      {"no NUL", "abc", "abc"},
      {"only a NUL", "\0"s, ""},
      {"NUL first", "\0x"s, ""},
      {"two strings", "a\0b\0"s, "a"},
      {"an empty string last", "a\0\0"s, "a"},
      {"63 bytes", std::string(63, 'y') + "\0"s, std::string(63, 'y')},
      {"64 bytes", std::string(64, 'y') + "\0"s, std::string(64, 'y')},
      {"65 bytes without NUL", std::string(65, 'y'), std::string(65, 'y')},
      // A count far above the limit: only the first string is read.
      {"date then 70,000 NULs", kDate + std::string(70000, '\0'), kDate},
      {"date then a long second string", kDate + "\0"s + std::string(100000, 'x'), kDate},
      {"first string at the limit", longest + "\0"s + "tail", longest},
      {"first string at the limit, no NUL", longest, longest},
      {"first string above the limit", longest + "x", std::nullopt, true},
      {"first string above the limit, then a NUL", longest + "x\0"s, std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TiffSpec spec;
    // Values of at most 4 bytes ("abc\0", "") are stored inline and longer ones out of line, so
    // both paths are covered.
    spec.ifd0 = {raw_entry(0x0132, kAscii, static_cast<std::uint32_t>(c.bytes.size()), c.bytes)};
    std::string bytes = make_tiff(spec);
    MemorySource source({reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()});
    ExifReader reader(source);
    ASSERT_TRUE(reader.read());
    // find is dereferenced unchecked; every case puts the entry in IFD0.
    auto first = reader.first_ascii_string(*reader.find(Directory::ifd0, TAG_DATE_TIME));
    if (c.fails) {
      EXPECT_FALSE(first);
    } else {
      ASSERT_TRUE(first) << first.error().text;
      EXPECT_EQ(*first, c.first);
    }
  }
}

TEST(ExifReader, ValueOffsetPastTheEndFailsOnlyThatField) {
  TiffSpec spec;
  Entry bad = ascii_entry(0x0132, kDate);
  // read() must still succeed; the bad offset only matters when this value is read.
  bad.offset_override = 0x7FFFFFF0;
  spec.ifd0 = {bad};
  spec.exif = std::vector<Entry>{ascii_entry(0x9003, kDate)};
  std::string bytes = make_tiff(spec);
  MemorySource source({reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()});
  ExifReader reader(source);
  ASSERT_TRUE(reader.read());
  EXPECT_FALSE(reader.first_ascii_string(*reader.find(Directory::ifd0, TAG_DATE_TIME)));
  // The Exif IFD's date is still readable beside the broken field.
  EXPECT_TRUE(reader.first_ascii_string(*reader.find(Directory::exif, TAG_DATE_TIME_ORIGINAL)));
}

// Reads only the windows it needs: a date block near the start of a large
// source costs one read of the leading bytes.
class CountingSource final : public ByteSource {
 public:
  // size may exceed the stored bytes; reads past them return zeros, so large files cost no memory.
  explicit CountingSource(std::string bytes, std::uint64_t size)
      : bytes_(std::move(bytes)), size_(size) {}
  std::uint64_t size() const override { return size_; }
  std::int64_t read_at(std::uint64_t offset, std::span<std::byte> out) override {
    // Counts every call, including those past the end.
    ++reads;
    // Records the requested span size, not the number of bytes returned.
    largest = std::max<std::uint64_t>(largest, out.size());
    // At or past the end nothing is copied and 0 is returned.
    if (offset >= size_) return 0;
    // Clamps the copy to what is left before size_.
    std::size_t n = std::min<std::uint64_t>(out.size(), size_ - offset);
    for (std::size_t i = 0; i < n; ++i) {
      out[i] = offset + i < bytes_.size() ? std::byte(bytes_[offset + i]) : std::byte{0};
    }
    return static_cast<std::int64_t>(n);
  }
  int reads = 0;
  std::uint64_t largest = 0;

 private:
  std::string bytes_;
  std::uint64_t size_;
};

TEST(ExifReader, ReadsOneWindowForDatesNearTheStart) {
  // 25u << 20 reports 26,214,400 bytes, while only the fixture's first bytes are real.
  CountingSource source(dated_tiff(kDate, kDate), 25u << 20);
  ExifReader reader(source);
  ASSERT_TRUE(reader.read());
  auto first = reader.first_ascii_string(*reader.find(Directory::exif, TAG_DATE_TIME_ORIGINAL));
  ASSERT_TRUE(first);
  // Header, IFDs and both dates fit inside the first window, so one read is enough.
  EXPECT_EQ(source.reads, 1);
  EXPECT_EQ(source.largest, SNIFF_SIZE);
}

// A date in a value of the largest count (4 GiB) costs the same one read:
// what is read does not grow with the count.
TEST(ExifReader, ReadsOnlyTheFirstStringOfTheLargestValue) {
  TiffSpec spec;
  // The count claims 4,294,967,295 bytes, but only the date and one NUL are written.
  spec.exif = std::vector<Entry>{raw_entry(0x9003, kAscii, 0xFFFFFFFF, kDate + '\0')};
  // 5 GiB leaves room for the full claimed value after its offset, so its size alone can't fail
  // the field.
  CountingSource source(make_tiff(spec), 5ull << 30);  // zeros past the fixture's bytes
  ExifReader reader(source);
  ASSERT_TRUE(reader.read());
  auto first = reader.first_ascii_string(*reader.find(Directory::exif, TAG_DATE_TIME_ORIGINAL));
  ASSERT_TRUE(first) << first.error().text;
  EXPECT_EQ(*first, kDate);
  // One read still suffices, so reading stops at the date's NUL inside the first window.
  EXPECT_EQ(source.reads, 1);
  EXPECT_EQ(source.largest, SNIFF_SIZE);
}

}  // namespace
}  // namespace lumivex::exif
