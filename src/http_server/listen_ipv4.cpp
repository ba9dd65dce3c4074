// listen_ipv4: a listening TCP socket on a literal IPv4 address.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/os_error.h"
#include "http_server/server.h"

namespace lumivex::http {

tl::expected<Listener, std::string> listen_ipv4(std::string_view address, std::uint16_t port,
                                                int backlog) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  // inet_pton needs a NUL-terminated string, which a string_view need not be, so the address is
  // copied first.
  std::string text(address);
  // inet_pton gives 1 only for a dotted IPv4 literal; anything else, such as a host name, is
  // reported as EINVAL.
  if (inet_pton(AF_INET, text.c_str(), &addr.sin_addr) != 1)
    return tl::unexpected(os_error_text(EINVAL));

  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return tl::unexpected(os_error_text(errno));
  // errno is saved before close() can overwrite it, and the socket is closed so that no failing
  // step after this leaves a descriptor open.
  auto fail = [fd]() {
    int err = errno;
    ::close(fd);
    return tl::unexpected(os_error_text(err));
  };
  int one = 1;
  // SO_REUSEADDR lets bind succeed while earlier connections on the same port are still in
  // TIME_WAIT.
  if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) return fail();
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return fail();
  if (::listen(fd, backlog) != 0) return fail();
  // getsockname reports the port actually bound, which differs from `port` when 0 let the system
  // choose one.
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) return fail();
  return Listener{fd, ntohs(bound.sin_port)};
}

}  // namespace lumivex::http
