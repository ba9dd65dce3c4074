// libFuzzer target: the EXIF reader over bytes from memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "exif/exif_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumivex::exif;
  MemorySource source({reinterpret_cast<const std::byte*>(data), size});
  ExifReader reader(source);
  if (!reader.read()) return 0;
  // Each of the two date fields is looked up in its own directory; a field that is absent is
  // skipped.
  for (auto [dir, tag] : {std::pair{Directory::exif, TAG_DATE_TIME_ORIGINAL},
                          std::pair{Directory::ifd0, TAG_DATE_TIME}}) {
    auto field = reader.find(dir, tag);
    if (!field) continue;
    auto first = reader.first_ascii_string(*field);
    // The outer result may be set only for an ASCII field; when it holds a string, that string is
    // no longer than the field's count or FIRST_STRING_LIMIT.
    if (first && field->type != TYPE_ASCII) std::abort();
    if (first && *first &&
        ((*first)->size() > field->count || (*first)->size() > FIRST_STRING_LIMIT)) {
      std::abort();
    }
  }
  return 0;
}
