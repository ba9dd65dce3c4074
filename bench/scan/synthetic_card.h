// A generated memory card for benchmarks: sparse 25 MiB TIFF-structured
// photos (DateTime in IFD0, DateTimeOriginal in the Exif IFD, a different
// date for each) and sparse 80 MiB videos, 100 files a folder under
// ROOT/DCIM/1NNCANON. ROOT's path must contain "lumivex-fake-card" for the
// harness to scan it. A finished card is marked and kept for later runs.
// Called from one thread at a time for a given root.
#pragma once

#include <sys/types.h>

#include <string>

#include <tl/expected.hpp>

namespace lumivex::bench {

inline constexpr off_t kSyntheticPhotoSize = 25 << 20;

// Makes the card under `root` unless a card of the same counts is there. The
// error names the step and the system's reason.
tl::expected<void, std::string> make_synthetic_card(const std::string& root, int photos,
                                                    int videos);

}  // namespace lumivex::bench
