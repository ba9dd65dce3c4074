/*
 * A loopback HTTP server for end-to-end tests. It serves HTML pages registered with add_page() and
 * records "key=value" bodies posted to /report. One acceptor thread polls the listening socket and
 * starts one thread per connection. lock_ guards pages_, reports_ and connections_ between the
 * test thread and these threads. Each connection gets one reply and is then closed.
 */
#include "e2e/app_page_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "e2e/app_process.h"

namespace lumivex::test {
namespace {

// MSG_NOSIGNAL makes a closed peer an error rather than SIGPIPE. Sending stops at the first error
// or zero return, leaving the rest unsent.
void send_all(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

std::string reply(int status, const std::string& type, const std::string& body,
                  const std::string& headers = "") {
  // Any status other than 200 gets the reason text "Not Found". Each extra header line must
  // already end in CRLF, as add_page() builds them.
  return "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Not Found") +
         "\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nCache-Control: no-store\r\nConnection: close\r\n" + headers + "\r\n" + body;
}

}  // namespace

PageServer::PageServer() {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The port in `address` is zero, so the kernel picks a free port; getsockname() then reads it
  // back into port_.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(listen_fd_, 64) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    // On any failure no acceptor thread starts, and the destructor still closes the descriptor if
    // it is not negative.
    return;
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

PageServer::~PageServer() {
  stopping_ = true;
  // The acceptor is joined before connections_ is walked, because it is the only thread that
  // appends to that vector.
  if (acceptor_.joinable()) acceptor_.join();
  for (auto& connection : connections_) connection.join();
  if (listen_fd_ >= 0) ::close(listen_fd_);
}

std::string PageServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string PageServer::foreign_url(const std::string& path) const {
  // Same server under another host name, so its pages have a different origin from those of url().
  return "http://localhost:" + std::to_string(port_) + path;
}

void PageServer::add_page(const std::string& path, const std::string& html,
                          const std::vector<std::string>& headers) {
  std::string lines;
  for (const auto& header : headers) lines += header + "\r\n";
  std::lock_guard guard(lock_);
  pages_[path] = Page{html, std::move(lines)};
}

std::vector<std::string> PageServer::reports(const std::string& key) {
  std::lock_guard guard(lock_);
  std::vector<std::string> values;
  // Values come in arrival order, and a key may have several.
  for (const auto& [name, value] : reports_) {
    if (name == key) values.push_back(value);
  }
  return values;
}

std::optional<std::string> PageServer::wait_for_report(const std::string& key,
                                                       std::chrono::milliseconds timeout) {
  std::optional<std::string> found;
  poll_until(
      [&] {
        auto values = reports(key);
        // Only the earliest value is returned; found stays empty if no report for the key was seen
        // during the wait.
        if (!values.empty()) found = values.front();
        return found.has_value();
      },
      timeout);
  return found;
}

void PageServer::accept_loop() {
  while (!stopping_) {
    pollfd p{listen_fd_, POLLIN, 0};
    // The 100 ms timeout lets the loop notice stopping_ even when no client connects.
    if (::poll(&p, 1, 100) <= 0) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // The lock guards connections_ against add_page() and reports, which use the same mutex.
    std::lock_guard guard(lock_);
    connections_.emplace_back([this, fd] { serve(fd); });
  }
}

void PageServer::serve(int fd) {
  std::string request;
  std::size_t header_end = std::string::npos;
  std::size_t wanted = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Reading ends at the 5 s deadline, when stopping_ is set, or when the peer closes.
  while (!stopping_ && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buffer[4096];
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    request.append(buffer, static_cast<std::size_t>(n));
    if (header_end == std::string::npos) {
      header_end = request.find("\r\n\r\n");
      if (header_end == std::string::npos) continue;
      std::size_t length_at = request.find("Content-Length: ");
      if (length_at != std::string::npos && length_at < header_end) {
        // The offset 16 is the length of "Content-Length: ", and the header is matched only with
        // that exact spelling and case.
        wanted = std::stoul(request.substr(length_at + 16));
      }
    }
    // The request is complete once the header block, its 4-byte terminator and the body are in;
    // with no Content-Length, wanted stays 0.
    if (request.size() >= header_end + 4 + wanted) break;
  }
  // A request whose headers never ended gets no reply.
  if (header_end == std::string::npos) {
    ::close(fd);
    return;
  }
  std::string line = request.substr(0, request.find("\r\n"));
  std::size_t first_space = line.find(' ');
  std::string method = line.substr(0, first_space);
  // From "GET /a?x=1 HTTP/1.1": method "GET", target "/a?x=1", and the path "/a" after the query
  // is cut off.
  std::string target =
      line.substr(first_space + 1, line.find(' ', first_space + 1) - first_space - 1);
  std::string path = target.substr(0, target.find('?'));
  if (method == "POST" && path == "/report") {
    std::string body = request.substr(header_end + 4);
    std::size_t equals = body.find('=');
    {
      std::lock_guard guard(lock_);
      // "k=v" is stored as ("k", "v"); a body without '=' becomes the key with an empty value.
      reports_.emplace_back(body.substr(0, equals),
                            equals == std::string::npos ? "" : body.substr(equals + 1));
    }
    send_all(fd, reply(200, "text/plain", "ok"));
  } else {
    std::optional<Page> page;
    {
      std::lock_guard guard(lock_);
      // The page is copied under the lock, so sending it needs no lock and a concurrent add_page()
      // cannot change it mid-reply.
      if (auto found = pages_.find(path); found != pages_.end()) page = found->second;
    }
    send_all(fd, page ? reply(200, "text/html; charset=utf-8", page->html, page->headers)
                      : reply(404, "text/plain", "not found"));
  }
  ::close(fd);
}

}  // namespace lumivex::test
