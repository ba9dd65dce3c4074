// The Dropbox uploader: sends one open file to the content-upload API in a
// single call (up to UPLOAD_CHUNK_SIZE bytes) or as an upload session of
// UPLOAD_CHUNK_SIZE chunks (start, appends, finish).
//
// Runs on the companion thread inside the /upload request and blocks it for
// the whole upload; the HTTPS client's time limits bound every call. Shares
// nothing between uploads. No text it returns holds the access token.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "https_client/https_client.h"
#include "ingest/companion_settings.h"

namespace lumivex::ingest {

// Endpoint paths of the content-upload API.
inline constexpr std::string_view kUploadPath = "/2/files/upload";
inline constexpr std::string_view kSessionStartPath = "/2/files/upload_session/start";
inline constexpr std::string_view kSessionAppendPath = "/2/files/upload_session/append_v2";
inline constexpr std::string_view kSessionFinishPath = "/2/files/upload_session/finish";

// Where the calls go and how they are made.
struct DropboxTarget {
  std::string api_base;               // "https://host[:port]"
  std::string_view root_authorities;  // PEM text
  // The same roots parsed, when the caller has them (else the text is used).
  const https::RootStore* root_store = nullptr;
  https::TimeLimits limits;
};

struct ChunkFill {
  std::size_t filled = 0;  // bytes now at the start of the buffer
  bool at_end = false;     // a read met the end of the file
};

// Fills `buffer` from `fd` with plain reads until it is full or a read gives
// 0 bytes. A failed read (an interrupted one included) gives
// "{description} (os error {number})".
tl::expected<ChunkFill, std::string> read_chunk(int fd, std::span<char> buffer);

// One POST of `chunk` to `path` with the Authorization, Dropbox-API-Arg and
// Content-Type fields. Gives the reply (status below 400) or the client's
// failure text. `keep_body`: the reply body is wanted (the start call).
tl::expected<https::Response, std::string> dropbox_post(
    const DropboxTarget& target, std::string_view path, std::string_view access_token,
    std::string_view argument, std::string_view chunk, bool keep_body = false);

// A failed finish call becomes "session finish: {}"; a success passes as is.
tl::expected<https::Response, std::string> session_finish_error(
    tl::expected<https::Response, std::string> result);

// Uploads the file open at `fd` (read-only, at its start; not closed here) to
// `dropbox_path`. Gives S, the file's size when the upload began, or the
// failure text for the page.
tl::expected<std::uint64_t, std::string> upload_to_dropbox(int fd, std::string_view dropbox_path,
                                                           std::string_view access_token,
                                                           const DropboxSettings& settings);

// The same against an explicit target (tests shorten the time limits here).
tl::expected<std::uint64_t, std::string> upload_to_dropbox(int fd, std::string_view dropbox_path,
                                                           std::string_view access_token,
                                                           const DropboxTarget& target);

}  // namespace lumivex::ingest
