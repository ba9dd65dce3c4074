/*
 * Uploads an open file to Dropbox in chunks of UPLOAD_CHUNK_SIZE bytes through https::post. The
 * settings overload picks the root text (a read file or the built-in set), and the target overload
 * parses it once into a RootStore. upload_chunks then reads each chunk into one reused buffer and
 * chooses the call: a single upload when the first chunk is also the last, or else a session
 * start, appends and a finish that carries the commit. Each failure text is prefixed with the step
 * that failed.
 */
#include "ingest/dropbox_uploader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/os_error.h"
#include "https_client/root_authorities.h"
#include "ingest/build_settings.h"
#include "ingest/json_writer.h"

namespace lumivex::ingest {
namespace {

using nlohmann::json;

// The start call's argument is a fixed text, space included.
constexpr std::string_view kStartArgument = R"({"close": false})";

// Commit settings shared by the single upload and the session finish: add mode with autorename,
// muted, at dropbox_path.
json commit_object(std::string_view dropbox_path) {
  return json{{"autorename", true}, {"mode", "add"}, {"mute", true}, {"path", dropbox_path}};
}

// offset is the count of bytes sent before this call's chunk.
json cursor_object(std::uint64_t offset, const std::string& session_id) {
  return json{{"offset", offset}, {"session_id", session_id}};
}

std::string commit_argument(std::string_view dropbox_path) {
  return write_json(commit_object(dropbox_path), JsonTextMode::header_argument);
}

std::string append_argument(std::uint64_t offset, const std::string& session_id) {
  return write_json(json{{"cursor", cursor_object(offset, session_id)}},
                    JsonTextMode::header_argument);
}

std::string finish_argument(std::string_view dropbox_path, std::uint64_t offset,
                            const std::string& session_id) {
  return write_json(
      json{{"commit", commit_object(dropbox_path)}, {"cursor", cursor_object(offset, session_id)}},
      JsonTextMode::header_argument);
}

// Line and column (1-based line; column counts bytes since the line began)
// of the first `consumed` bytes of `text`.
std::string position_text(std::string_view text, std::size_t consumed) {
  std::size_t line = 1;
  std::size_t column = 0;
  for (std::size_t i = 0; i < consumed && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  return fmt::format(" at line {} column {}", line, column);
}

// nlohmann's message without its "[json.exception...] parse error at line
// L, column C: " lead-in, which repeats what position_text says.
std::string fault_description(std::string_view what) {
  // Everything up to and including the first ": " is dropped; a message without one is kept whole.
  const auto colon = what.find(": ");
  if (colon != std::string_view::npos) what.remove_prefix(colon + 2);
  return std::string(what);
}

// The session id from the body of a successful start reply.
tl::expected<std::string, std::string> read_session_id(const https::Response& reply) {
  // A timed-out body keeps the client's text unprefixed; any other body failure is reported as a
  // JSON read failure.
  if (reply.body_failure) {
    if (reply.body_timed_out) return tl::make_unexpected(*reply.body_failure);
    return tl::make_unexpected("Failed to read JSON: " + *reply.body_failure);
  }
  // nlohmann's reader takes a NUL byte for the end of the text. No JSON text
  // holds a NUL (a string must escape it), so where the reader stopped at
  // one, that byte is the fault.
  const std::size_t nul = reply.body.find('\0');
  json value;
  try {
    value = json::parse(reply.body);
  } catch (const json::parse_error& fault) {
    std::string description = fault_description(fault.what());
    constexpr std::string_view kEndOfInput = "unexpected end of input";
    const auto end_of_input = description.find(kEndOfInput);
    // fault.byte is the 1-based position where the reader stopped. When it is the byte just after
    // the first NUL and the reader reports end of input, the description names the NUL instead.
    if (nul != std::string::npos && fault.byte == nul + 1 && end_of_input != std::string::npos) {
      description.replace(end_of_input, kEndOfInput.size(), "unexpected NUL byte");
    }
    return tl::make_unexpected(fmt::format("Failed to read JSON: {}{}", description,
                                           position_text(reply.body, fault.byte)));
  } catch (const json::exception& fault) {
    return tl::make_unexpected(fmt::format("Failed to read JSON: {}", fault.what()));
  }
  if (nul != std::string::npos) {
    return tl::make_unexpected(fmt::format(
        "Failed to read JSON: syntax error while parsing value - unexpected NUL byte; expected "
        "end of input{}",
        position_text(reply.body, nul + 1)));
  }
  if (value.is_object()) {
    auto member = value.find("session_id");
    if (member != value.end() && member->is_string()) return member->get<std::string>();
  }
  return std::string();
}

tl::expected<std::uint64_t, std::string> upload_chunks(int fd, std::string_view dropbox_path,
                                                       std::string_view access_token,
                                                       const DropboxTarget& target,
                                                       std::uint64_t size) {
  // The buffer is allocated once at full chunk size; read_chunk refills it from its start, and
  // chunk views only the filled part.
  std::vector<char> buffer(UPLOAD_CHUNK_SIZE);  // zero-filled, reused for every chunk
  std::uint64_t offset = 0;
  std::optional<std::string> session_id;
  for (;;) {
    auto fill = read_chunk(fd, buffer);
    if (!fill) return tl::make_unexpected(fill.error());
    // end is the offset just past this chunk. A read that reaches end of file before size bytes
    // means the file shrank after fstat.
    const std::uint64_t end = offset + fill->filled;
    if (fill->at_end && end < size) {
      return tl::make_unexpected(
          fmt::format("file shrank during upload: read {} of {} bytes", end, size));
    }
    const std::string_view chunk(buffer.data(), fill->filled);
    // A chunk is last once end reaches the fstat size. Example for 20 MiB: bytes 0–8 MiB start a
    // session, 8–16 MiB are appended at offset 8 MiB, and the 4 MiB tail finishes at offset 16
    // MiB.
    const bool last = end >= size;

    // A file that fits in one chunk, including an empty file whose first read returns nothing,
    // goes up in a single upload call without a session.
    if (!session_id && last) {
      auto done =
          dropbox_post(target, kUploadPath, access_token, commit_argument(dropbox_path), chunk);
      if (!done) return tl::make_unexpected("upload: " + done.error());
      return size;
    }
    if (!session_id) {
      // The start reply's body is kept because the session id is read from it.
      auto started = dropbox_post(target, kSessionStartPath, access_token, kStartArgument, chunk,
                                  /*keep_body=*/true);
      if (!started) return tl::make_unexpected("session start: " + started.error());
      auto id = read_session_id(*started);
      if (!id) return tl::make_unexpected(id.error());
      session_id = std::move(*id);
    } else if (!last) {
      auto appended = dropbox_post(target, kSessionAppendPath, access_token,
                                   append_argument(offset, *session_id), chunk);
      if (!appended) return tl::make_unexpected("session append: " + appended.error());
    } else {
      auto finished = session_finish_error(
          dropbox_post(target, kSessionFinishPath, access_token,
                       finish_argument(dropbox_path, offset, *session_id), chunk));
      if (!finished) return tl::make_unexpected(finished.error());
      return size;
    }
    // The offset advances only after the chunk's call succeeded, so the next cursor counts bytes
    // already sent.
    offset = end;
  }
}

}  // namespace

tl::expected<ChunkFill, std::string> read_chunk(int fd, std::span<char> buffer) {
  ChunkFill fill;
  // Loops because read may return fewer bytes than asked. A full buffer returns with at_end unset;
  // a read of zero bytes sets it.
  while (fill.filled < buffer.size()) {
    const ssize_t got = ::read(fd, buffer.data() + fill.filled, buffer.size() - fill.filled);
    if (got < 0) return tl::make_unexpected(os_error_text(errno));
    if (got == 0) {
      fill.at_end = true;
      break;
    }
    fill.filled += static_cast<std::size_t>(got);
  }
  return fill;
}

tl::expected<https::Response, std::string> dropbox_post(const DropboxTarget& target,
                                                        std::string_view path,
                                                        std::string_view access_token,
                                                        std::string_view argument,
                                                        std::string_view chunk, bool keep_body) {
  // The token goes in a Bearer field and the step's JSON argument in Dropbox-API-Arg; the chunk is
  // the raw octet-stream body.
  const std::vector<https::HeaderField> fields = {
      {"Authorization", fmt::format("Bearer {}", access_token)},
      {"Dropbox-API-Arg", std::string(argument)},
      {"Content-Type", "application/octet-stream"},
  };
  https::PostOptions options;
  options.root_authorities = target.root_authorities;
  options.root_store = target.root_store;
  options.keep_body = keep_body;
  options.limits = target.limits;
  return https::post(target.api_base + std::string(path), fields, chunk, options);
}

tl::expected<https::Response, std::string> session_finish_error(
    tl::expected<https::Response, std::string> result) {
  if (!result) return tl::make_unexpected("session finish: " + result.error());
  return result;
}

tl::expected<std::uint64_t, std::string> upload_to_dropbox(int fd, std::string_view dropbox_path,
                                                           std::string_view access_token,
                                                           const DropboxTarget& target) {
  struct stat status {};
  // The size is taken once here; the chunk loop compares its reads with it to find the last chunk
  // and a shrunk file.
  if (::fstat(fd, &status) != 0) return tl::make_unexpected(os_error_text(errno));
  const auto size = static_cast<std::uint64_t>(status.st_size);
  // The roots are parsed once for all the calls of this upload. Text that
  // does not parse goes to each call as it is, which then fails there.
  DropboxTarget parsed = target;
  std::optional<https::RootStore> store;
  // A store given by the caller is used as it is. Otherwise one store is parsed for all the calls
  // of this upload, and it must outlive upload_chunks because parsed points into it.
  if (target.root_store == nullptr) {
    if (auto roots = https::RootStore::parse(target.root_authorities)) {
      store = std::move(*roots);
      parsed.root_store = &*store;
    }
  }
  return upload_chunks(fd, dropbox_path, access_token, parsed, size);
}

tl::expected<std::uint64_t, std::string> upload_to_dropbox(int fd, std::string_view dropbox_path,
                                                           std::string_view access_token,
                                                           const DropboxSettings& settings) {
  DropboxTarget target;
  target.api_base = settings.api_base;
  target.limits = settings.limits;
  std::string roots;
  // roots is declared outside the branch because target.root_authorities views it, so it must stay
  // valid through the whole upload. A file that cannot be read fails before any call.
  if (settings.ca_file) {
    auto read = https::read_root_authorities(*settings.ca_file);
    if (!read) return tl::make_unexpected(read.error());
    roots = std::move(*read);
    target.root_authorities = roots;
  } else {
    target.root_authorities = https::builtin_root_authorities();
  }
  return upload_to_dropbox(fd, dropbox_path, access_token, target);
}

}  // namespace lumivex::ingest
