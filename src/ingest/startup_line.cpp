/*
 * Formats the companion's start-up lines and writes a line whole, returning an error number when
 * that fails.
 */
#include "ingest/startup_line.h"

#include <fmt/format.h>

#include <cerrno>

namespace lumivex::ingest {

std::string listening_line(std::uint16_t port) {
  return fmt::format("[Ingest] companion listening on 127.0.0.1:{}\n", port);
}

std::string bind_failure_line(std::uint16_t port, std::string_view error) {
  return fmt::format("[Ingest] couldn't bind 127.0.0.1:{}: {} (another Lumivex running?)\n", port,
                     error);
}

tl::expected<void, int> write_line_whole(std::FILE* stream, std::string_view line) {
  ::flockfile(stream);
  // Cleared first, so a failure that sets no errno is reported as EIO.
  errno = 0;
  bool ok = std::fwrite(line.data(), 1, line.size(), stream) == line.size();
  // The flush runs even after a short fwrite, so bytes already buffered still go out.
  ok = std::fflush(stream) == 0 && ok;
  int error = errno;
  if (!ok) std::clearerr(stream);
  ::funlockfile(stream);
  if (ok || error == EBADF) return {};
  return tl::unexpected(error != 0 ? error : EIO);
}

}  // namespace lumivex::ingest
