#include "ingest/scan_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <unordered_set>

#include "base/ascii.h"
#include "ingest/capture_time.h"
#include "ingest/local_zone.h"
#include "base/utf8_text.h"

namespace lumivex::ingest {
namespace {

// Folder listings held open at once; deeper ones are closed and opened again
// through ".." when the walk climbs back, so deep trees do not run out of
// file descriptors.
constexpr std::size_t kMaxOpenFolders = 128;

constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;

struct FolderId {
  dev_t device;
  ino_t inode;
  bool operator==(const FolderId&) const = default;
};

struct FolderIdHash {
  std::size_t operator()(const FolderId& id) const {
    return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(id.inode) * 0x9E3779B97F4A7C15u ^
                                      static_cast<std::uint64_t>(id.device));
  }
};

// One folder on the walk stack: its listing (read whole, in listing order,
// hidden names left out) and where the walk stands in it.
struct Frame {
  std::string path;
  FolderId id{};
  DIR* dir = nullptr;  // nullptr while closed to save descriptors
  std::vector<std::string> names;
  std::size_t next = 0;
};

// Reads the listing of an open folder; a failed read ends it, keeping the
// names read before.
std::vector<std::string> read_listing(DIR* dir) {
  std::vector<std::string> names;
  while (true) {
    errno = 0;
    dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    // Hidden names ("." and ".." among them) are passed over with
    // everything under them.
    if (entry->d_name[0] == '.') continue;
    names.emplace_back(entry->d_name);
  }
  return names;
}

bool matches(int fd, const FolderId& id) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == id.device &&
         st.st_ino == id.inode;
}

DIR* open_listing(int fd) {
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) ::close(fd);
  return dir;
}

bool is_ascii(std::string_view bytes) {
  for (char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The bytes as UTF-8 text; ASCII, the usual case on cards, is taken as is.
std::string text_of(std::string bytes) {
  return is_ascii(bytes) ? std::move(bytes) : utf8_lossy(bytes);
}

class Walk {
 public:
  explicit Walk(std::vector<MediaFile>& out) : out_(out) {}

  void run(const std::string& root) {
    // A path with a NUL byte names no folder; the system calls would see
    // only the part before it.
    if (root.find('\0') != std::string::npos) return;
    struct stat st;
    if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    FolderId id{st.st_dev, st.st_ino};
    entered_.insert(id);
    int fd = ::open(root.c_str(), kFolderOpenFlags);
    if (fd < 0) return;
    push(root, id, fd);
    while (!stack_.empty()) step();
  }

 private:
  void push(std::string path, FolderId id, int fd) {
    DIR* dir = open_listing(fd);
    if (dir == nullptr) return;
    Frame frame;
    frame.path = std::move(path);
    frame.id = id;
    frame.dir = dir;
    frame.names = read_listing(dir);
    stack_.push_back(std::move(frame));
    ++open_count_;
    if (open_count_ > kMaxOpenFolders) close_oldest();
  }

  // Closes the listing of the lowest open frame below the top. Frames below
  // oldest_open_ are all closed.
  bool close_oldest() {
    while (oldest_open_ + 1 < stack_.size()) {
      Frame& f = stack_[oldest_open_++];
      if (f.dir != nullptr) {
        ::closedir(f.dir);
        f.dir = nullptr;
        --open_count_;
        return true;
      }
    }
    return false;
  }

  // Opens a closed frame again: through ".." of its child when given, else
  // by path; the folder must still be the one entered.
  bool reopen(Frame& f, int child_fd) {
    int fd = -1;
    if (child_fd >= 0) {
      fd = ::openat(child_fd, "..", kFolderOpenFlags);
      if (fd >= 0 && !matches(fd, f.id)) {
        ::close(fd);
        fd = -1;
      }
    }
    if (fd < 0 && f.path.size() < PATH_MAX) {
      fd = ::open(f.path.c_str(), kFolderOpenFlags);
      if (fd >= 0 && !matches(fd, f.id)) {
        ::close(fd);
        fd = -1;
      }
    }
    if (fd < 0) return false;
    f.dir = open_listing(fd);
    if (f.dir == nullptr) return false;
    ++open_count_;
    oldest_open_ = std::min(oldest_open_, static_cast<std::size_t>(&f - stack_.data()));
    return true;
  }

  void pop() {
    Frame& top = stack_.back();
    if (stack_.size() >= 2) {
      Frame& parent = stack_[stack_.size() - 2];
      if (parent.dir == nullptr && top.dir != nullptr) reopen(parent, ::dirfd(top.dir));
    }
    if (top.dir != nullptr) {
      ::closedir(top.dir);
      --open_count_;
    }
    stack_.pop_back();
    oldest_open_ = std::min(oldest_open_, stack_.size());
  }

  void step() {
    Frame& f = stack_.back();
    if (f.dir == nullptr && !reopen(f, -1)) {
      // Cannot be opened again: the rest of this folder contributes nothing.
      stack_.pop_back();
      oldest_open_ = std::min(oldest_open_, stack_.size());
      return;
    }
    if (f.next == f.names.size()) {
      pop();
      return;
    }
    const std::string& name = f.names[f.next++];
    visit(f, name);
  }

  void visit(Frame& f, const std::string& name) {
    int dir_fd = ::dirfd(f.dir);
    // The entry's own status first: for anything but a link it is also the
    // status with links followed, which saves a system call per file.
    struct stat own;
    bool own_ok = ::fstatat(dir_fd, name.c_str(), &own, AT_SYMLINK_NOFOLLOW) == 0;
    struct stat followed;
    bool followed_ok;
    if (own_ok && !S_ISLNK(own.st_mode)) {
      followed = own;
      followed_ok = true;
    } else {
      followed_ok = ::fstatat(dir_fd, name.c_str(), &followed, 0) == 0;
    }

    if (followed_ok && S_ISDIR(followed.st_mode)) {
      FolderId id{followed.st_dev, followed.st_ino};
      if (!entered_.insert(id).second) return;
      enter(f, name, id);
      return;
    }
    auto kind = media_kind_of(name);
    if (!kind || !own_ok) return;
    MediaFile file;
    file.kind = *kind;
    file.name = text_of(name);
    file.path = text_of(join_path(f.path, name));
    file.size = static_cast<std::uint64_t>(own.st_size);
    file.taken_at = modified_millis(own);
    if (*kind == MediaKind::photo && followed_ok) {
      if (auto taken = read_capture_time_at(dir_fd, name.c_str(), followed)) {
        file.taken_at = *taken;
      }
    }
    out_.push_back(std::move(file));
  }

  void enter(Frame& f, const std::string& name, FolderId id) {
    int fd = ::openat(::dirfd(f.dir), name.c_str(), kFolderOpenFlags);
    while (fd < 0 && (errno == EMFILE || errno == ENFILE) && close_oldest()) {
      fd = ::openat(::dirfd(f.dir), name.c_str(), kFolderOpenFlags);
    }
    if (fd < 0) return;  // a folder that cannot be listed contributes nothing
    if (!matches(fd, id)) {
      ::close(fd);
      return;
    }
    push(join_path(f.path, name), id, fd);  // may move the stack: f is not used after
  }

  std::vector<MediaFile>& out_;
  std::vector<Frame> stack_;
  std::unordered_set<FolderId, FolderIdHash> entered_;
  std::size_t open_count_ = 0;
  std::size_t oldest_open_ = 0;
};

}  // namespace

std::string_view media_kind_text(MediaKind kind) {
  return kind == MediaKind::photo ? "photo" : "video";
}

std::string_view name_extension(std::string_view name) {
  std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

std::optional<MediaKind> media_kind_of(std::string_view name) {
  // Lower-casing ASCII is the Unicode lower-case mapping here: the table
  // entries are ASCII, and the only non-ASCII characters whose lower case
  // holds ASCII letters are U+212A KELVIN SIGN ("k") and U+0130 ("i" and
  // U+0307), and neither k nor i occurs in the tables. An extension with any
  // non-ASCII byte therefore matches nothing.
  std::string_view ext = name_extension(name);
  char lower[4];
  if (ext.size() != 3) return std::nullopt;
  for (std::size_t i = 0; i < ext.size(); ++i) {
    if (static_cast<unsigned char>(ext[i]) >= 0x80) return std::nullopt;
    lower[i] = ascii_lower(ext[i]);
  }
  std::string_view key(lower, ext.size());
  for (std::string_view e : PHOTO_EXTENSIONS) {
    if (key == e) return MediaKind::photo;
  }
  for (std::string_view e : VIDEO_EXTENSIONS) {
    if (key == e) return MediaKind::video;
  }
  return std::nullopt;
}

std::int64_t modified_millis(const struct stat& status) {
  std::int64_t seconds = status.st_mtim.tv_sec;
  std::int64_t nanos = status.st_mtim.tv_nsec;
  if (seconds < 0 || nanos < 0 || nanos > 999'999'999) return 0;
  // Beyond what milliseconds in 64 bits can hold: unusable.
  if (seconds > INT64_MAX / 1000 - 1) return 0;
  return seconds * 1000 + nanos / 1'000'000;
}

std::string join_path(std::string_view folder, std::string_view name) {
  std::string path;
  path.reserve(folder.size() + 1 + name.size());
  path.append(folder);
  if (!path.empty() && path.back() != '/') path.push_back('/');
  path.append(name);
  return path;
}

void scan_media_dir(const std::string& root, std::vector<MediaFile>& out) {
  load_local_zone();
  Walk(out).run(root);
}

}  // namespace lumivex::ingest
