// The companion's start-up lines and the way they are written.
//
// write_line_whole() writes a line with one write under the stream's lock and
// flushes it; a stream whose descriptor is closed (EBADF) counts as written.
// Any thread may call it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace lumivex::ingest {

// "[Ingest] companion listening on 127.0.0.1:{port}\n"
std::string listening_line(std::uint16_t port);

// "[Ingest] couldn't bind 127.0.0.1:{port}: {error} (another Lumivex running?)\n"
std::string bind_failure_line(std::uint16_t port, std::string_view error);

// Gives the error number when the line could not be written.
tl::expected<void, int> write_line_whole(std::FILE* stream, std::string_view line);

}  // namespace lumivex::ingest
