// A fake Dropbox content-upload API for tests and benchmarks: an HTTPS server
// on a free loopback port, with a throwaway certificate authority made at
// start with the openssl command-line tool.
//
// It records every request (raw header lines in arrival order, the
// Dropbox-API-Arg value, body length and SHA-256), keeps upload sessions and
// checks their offsets, and can be told to fail: a status on a chosen path,
// a start reply of its own (not JSON, without session_id, gzip-encoded), a
// chain of redirects, a stall, or a reply scripted byte for byte. Each
// connection runs on a thread of its own; all methods may be called from any
// thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace lumivex::testing {

// Files of the throwaway authority, made once per process (removed at exit).
struct TestCertificates {
  std::string ca_file;        // PEM of the authority's certificate
  std::string ca_pem;         // its text
  std::string cert_file;      // the server's certificate (127.0.0.1, localhost)
  std::string key_file;       // the server's key
  std::string other_ca_file;  // an authority that vouches for nothing here
};
const TestCertificates& test_certificates();

std::string sha256_hex(std::string_view bytes);

struct RecordedRequest {
  std::string method;
  std::string target;
  std::string version;
  std::vector<std::string> header_lines;  // "Name: value" exactly as received
  std::string api_arg;                    // Dropbox-API-Arg, empty when absent
  std::uint64_t body_length = 0;
  std::string body_sha256;  // hex, empty when digests are off
  std::string body;         // the first bytes (up to keep_body_bytes)

  std::string path() const;  // the target without its query
  // Value of the first field with this name (ASCII case-insensitive).
  std::optional<std::string> header(std::string_view name) const;
};

enum class Stall {
  none,
  before_reply,   // take the request, then send nothing
  in_start_body,  // a start reply whose body stops half-way
};

// Faults of the connection itself, for the uploader's failure paths.
enum class Fault {
  none,
  reset_in_body,        // take half the request body, then reset the connection
  stop_reading,         // take the request head, then read nothing more (a small
                        // receive window, so the client's send stalls)
  garbage_reply,        // take the request, answer bytes that are no HTTP reply, close
  scripted_reply,       // take the request, answer FakeBehavior::scripted_reply as is, close
  close_before_status,  // take the request, close without a byte of reply
  no_reply,             // take the request, answer nothing, keep the connection
  die_after_reply,      // stop listening (connections are refused until
                        // revive()), then answer this request as usual
};

struct FakeBehavior {
  std::string fail_path;  // requests to this path get fail_status
  int fail_status = 0;
  std::optional<std::string> start_reply;  // body of every start reply
  bool gzip_start_reply = false;
  int redirects = 0;  // every request is redirected this many times first (307)
  std::optional<std::string> redirect_location;  // Location of every redirect
  std::optional<std::string> raw_reply;          // sent as is instead of any reply, then closed
  Stall stall = Stall::none;
  std::string stall_path;  // empty: every path
  // The fault at start; set_fault() changes it (stop_reading works only on a
  // fake made with it: the small receive window is set when listening).
  Fault fault = Fault::none;
  std::string fault_path;      // empty: every path
  std::string scripted_reply;  // the bytes of Fault::scripted_reply
  int fault_times = -1;        // requests that get the fault; -1: every matching one
  bool digest = true;
  std::size_t keep_body_bytes = 256;
  // Called once the request's body arrived, before the reply is sent.
  std::function<void(const RecordedRequest&)> on_request;
};

class FakeDropbox {
 public:
  explicit FakeDropbox(FakeBehavior behavior = {});
  ~FakeDropbox();
  FakeDropbox(const FakeDropbox&) = delete;
  FakeDropbox& operator=(const FakeDropbox&) = delete;

  std::uint16_t port() const { return port_; }
  std::string base_url() const;  // "https://127.0.0.1:PORT"

  std::vector<RecordedRequest> requests() const;
  // Offsets that did not match a session, unknown sessions, malformed args.
  std::vector<std::string> problems() const;
  // Connections accepted so far.
  int connections() const;
  // Listens again on the same port after Fault::die_after_reply; gives
  // whether it listens.
  bool revive();
  // From now on `fault` for requests to `path` (empty: every path), for the
  // next `times` of them (-1: all).
  void set_fault(Fault fault, std::string path = {}, int times = -1);

 private:
  void accept_loop();
  bool listen_on(std::uint16_t port);
  // The fault this request gets (counted against the times left).
  Fault take_fault(const RecordedRequest& request);
  void serve(int fd);
  void record(const RecordedRequest& request);
  void hold_until_stopped();
  struct Reply;
  Reply reply_to(const RecordedRequest& request);

  FakeBehavior behavior_;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  void* ssl_ctx_ = nullptr;
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::condition_variable stopped_cv_;
  bool stopping_ = false;
  bool listening_ = false;  // false after die_after_reply until revive()
  Fault fault_ = Fault::none;
  std::string fault_path_;
  int faults_left_ = -1;
  std::vector<std::thread> workers_;
  std::vector<int> open_fds_;
  std::vector<RecordedRequest> requests_;
  std::vector<std::string> problems_;
  std::map<std::string, std::uint64_t> sessions_;
  int next_session_ = 1;
  int connections_ = 0;
};

}  // namespace lumivex::testing
