// Test support: a small HTTP/1.1 server on 127.0.0.1 that serves fixed pages
// to the application's web view and records what those pages report.
//
// Pages report by POSTing "key=value" to /report; wait_for_report() polls for
// a key. One thread accepts, one thread per connection answers (each reply
// closes its connection). Pages and reports may be used from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lumivex::test {

class PageServer {
 public:
  PageServer();
  ~PageServer();
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:PORT" + path, and the same under another host name
  // (another origin with the same server).
  std::string url(const std::string& path) const;
  std::string foreign_url(const std::string& path) const;

  // Serves `html` at `path` (the query is ignored when matching), with the
  // extra header lines `headers` ("Name: value") in its replies.
  void add_page(const std::string& path, const std::string& html,
                const std::vector<std::string>& headers = {});

  // Every value reported under `key`, in arrival order.
  std::vector<std::string> reports(const std::string& key);
  // The first value reported under `key`, waiting up to `timeout`.
  std::optional<std::string> wait_for_report(const std::string& key,
                                             std::chrono::milliseconds timeout);

 private:
  void accept_loop();
  void serve(int fd);

  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex lock_;
  struct Page {
    std::string html;
    std::string headers;  // extra header lines, each ending in CRLF
  };
  std::map<std::string, Page> pages_;
  std::vector<std::pair<std::string, std::string>> reports_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

}  // namespace lumivex::test
