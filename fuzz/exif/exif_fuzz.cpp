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
  for (auto [dir, tag] : {std::pair{Directory::exif, TAG_DATE_TIME_ORIGINAL},
                          std::pair{Directory::ifd0, TAG_DATE_TIME}}) {
    auto field = reader.find(dir, tag);
    if (!field) continue;
    auto strings = reader.ascii_strings(*field);
    if (strings && field->type != TYPE_ASCII) std::abort();
    if (strings) {
      std::size_t total = 0;
      for (const auto& s : *strings) total += s.size() + 1;
      if (total > field->count + 1) std::abort();
    }
  }
  return 0;
}
