#include "ingest/upload_request.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include "base/os_error.h"
#include "ingest/dropbox_uploader.h"
#include "ingest/json_writer.h"
#include "ingest/owned_fd.h"

namespace lumivex::ingest {
namespace {

using nlohmann::json;

// Arrays and objects nested this deep or deeper are refused.
constexpr int kNestingLimit = 128;

constexpr std::string_view kInvalidJson = R"({"message":"invalid json"})";
constexpr std::string_view kFieldsRequired =
    R"({"message":"path, dropboxPath, accessToken required"})";
constexpr std::string_view kBodyTooLarge = R"({"message":"body too large"})";

// Exactly one JSON value in UTF-8 with optional white space around it.
// nlohmann's parser is not recursive, but it has no nesting limit of its
// own: the callback sees the depth of every array and object as it opens.
std::optional<json> parse_body(std::string_view bytes) {
  if (bytes.starts_with("\xef\xbb\xbf")) return std::nullopt;  // a BOM is not white space
  // nlohmann's reader takes a NUL byte for the end of the text and would not
  // see what follows it. No JSON text holds a NUL (a string must escape it).
  if (bytes.find('\0') != std::string_view::npos) return std::nullopt;
  bool too_deep = false;
  const json::parser_callback_t watch_depth = [&too_deep](int depth, json::parse_event_t event,
                                                          json&) {
    if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
        depth + 1 >= kNestingLimit) {
      too_deep = true;
    }
    return true;
  };
  json value = json::parse(bytes.begin(), bytes.end(), watch_depth, /*allow_exceptions=*/false);
  if (value.is_discarded() || too_deep) return std::nullopt;
  return value;
}

// A field is present when the body is an object whose member is a non-empty
// string; the last of repeated keys counts (the parser keeps it).
std::optional<std::string> text_field(const json& body, const char* key) {
  if (!body.is_object()) return std::nullopt;
  const auto member = body.find(key);
  if (member == body.end() || !member->is_string()) return std::nullopt;
  std::string text = member->get<std::string>();
  if (text.empty()) return std::nullopt;
  return text;
}

HandlerResult failed(const std::string& message) {
  return {502, write_json(json{{"message", message}})};
}

// What a file that is neither a regular file nor a folder is, for the refusal.
std::string_view kind_of_special_file(mode_t mode) {
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "of an unknown kind";
}

// Opens `path` for reading without ever waiting: a named pipe with no writer
// or a device that blocks in open() would otherwise hold the companion
// thread, and every later request with it. Only regular files and folders
// (a folder fails at its first read) are let through, in blocking mode.
tl::expected<int, std::string> open_for_upload(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return tl::make_unexpected("open: " + os_error_text(errno));
  OwnedFd guard(fd);
  struct stat status {};
  if (::fstat(fd, &status) != 0) return tl::make_unexpected("open: " + os_error_text(errno));
  if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
    return tl::make_unexpected(
        fmt::format("open: not a regular file but {}", kind_of_special_file(status.st_mode)));
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return tl::make_unexpected("open: " + os_error_text(errno));
  }
  return guard.release();
}

}  // namespace

HandlerResult handle_upload(http::Request& request, const DropboxSettings& dropbox) {
  // A failed or stalled read is not reported: what arrived is the body.
  http::BodyRead read = request.read_body(UPLOAD_BODY_LIMIT, UPLOAD_BODY_IDLE_TIMEOUT);
  if (read.too_large) return {413, std::string(kBodyTooLarge)};

  std::optional<json> body = parse_body(read.bytes);
  if (!body) return {400, std::string(kInvalidJson)};
  const auto path = text_field(*body, "path");
  const auto dropbox_path = text_field(*body, "dropboxPath");
  const auto access_token = text_field(*body, "accessToken");
  if (!path || !dropbox_path || !access_token) return {400, std::string(kFieldsRequired)};

  if (path->find('\0') != std::string::npos) {
    return failed("open: file name contained an unexpected NUL byte");
  }
  const auto fd = open_for_upload(*path);
  if (!fd) return failed(fd.error());
  auto size = [&] {
    OwnedFd file(*fd);  // closed before the reply goes out, whatever the result
    return upload_to_dropbox(file.fd(), *dropbox_path, *access_token, dropbox);
  }();
  if (!size) return failed(size.error());
  return {200, write_json(json{{"bytes", *size}, {"ok", true}})};
}

}  // namespace lumivex::ingest
