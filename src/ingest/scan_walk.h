// The card walk: every photo and video under a folder, classified by the
// extension of its name, with its size and a time stamp (the EXIF capture
// time for photos that have one, else the modification time).
//
// The walk keeps its own stack (the depth of a tree is bounded by memory, not
// by the thread's stack), follows links, enters each folder (device, inode)
// once and passes over hidden names and everything it cannot read. It never
// fails. Called on the companion thread; holds no shared state.
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivex::ingest {

enum class MediaKind { photo, video };

inline constexpr std::array<std::string_view, 12> PHOTO_EXTENSIONS = {
    "cr2", "cr3", "arw", "nef", "nrw", "dng", "raf", "orf", "rw2", "pef", "srw", "x3f"};
inline constexpr std::array<std::string_view, 2> VIDEO_EXTENSIONS = {"mp4", "mov"};

// One found file. name and path are UTF-8 (ill-formed bytes as U+FFFD).
struct MediaFile {
  MediaKind kind = MediaKind::photo;
  std::string name;
  std::string path;
  std::uint64_t size = 0;
  std::int64_t taken_at = 0;
  bool operator==(const MediaFile&) const = default;
};

// "photo" or "video".
std::string_view media_kind_text(MediaKind kind);

// The text after the last "." of a file name, or the whole name without one.
std::string_view name_extension(std::string_view name);

// The kind that the name's extension gives, compared after lower-casing, or
// nothing for an extension in neither table.
std::optional<MediaKind> media_kind_of(std::string_view name);

// Milliseconds of the status's modification time; 0 before the epoch and for
// unusable values.
std::int64_t modified_millis(const struct stat& status);

// The folder path and a name joined by one "/".
std::string join_path(std::string_view folder, std::string_view name);

// Appends the media files under `root` to `out`, depth first, each folder in
// the order in which the file system lists it.
void scan_media_dir(const std::string& root, std::vector<MediaFile>& out);

}  // namespace lumivex::ingest
