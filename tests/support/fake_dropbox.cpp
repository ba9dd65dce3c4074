/*
 * Serves an HTTPS imitation of the upload API on a loopback port for tests. The constructor loads
 * a server certificate from a process-wide throwaway authority, binds, and starts an acceptor
 * thread that hands each accepted socket to its own worker running serve. serve parses request
 * heads, reads and digests bodies, takes the configured fault once per request, records the
 * request, and writes the reply that reply_to builds, which tracks upload sessions and their
 * offsets. mutex_ guards the shared records, sessions, fault counters and open sockets, and
 * stopped_cv_ wakes the acceptor and any held connection.
 */
#include "fake_dropbox.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <nlohmann/json.hpp>

namespace lumivex::testing {
namespace {

namespace fs = std::filesystem;

// Runs a shell command with its output discarded; any nonzero status from system, a failed launch
// included, becomes an exception, so certificate setup stops at the first failing step.
void run(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
    throw std::runtime_error("failed: " + command);
  }
}

// Reads the whole file as bytes; a file that cannot be opened yields an empty string rather than
// an error.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Owns a fresh temporary directory holding a self-signed authority, a second unrelated authority,
// and a server certificate signed by the first; the directory goes away with the object.
struct CertificateDir {
  TestCertificates files;
  fs::path dir;

  CertificateDir() {
    // mkdtemp replaces the trailing XXXXXX in place, so tmpl then holds the created directory's
    // name.
    char tmpl[] = "/tmp/lumivex-fake-dropbox-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir = tmpl;
    const std::string d = dir.string();
    // Each key is an unencrypted P-256 key (-nodes), so the server loads it without a passphrase.
    const std::string ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    run(
        fmt::format("openssl req -x509 {} -keyout {d}/ca.key -out {d}/ca.pem -days 2 "
                    "-subj /CN=Lumivex-Test-CA",
                    ec, fmt::arg("d", d)));
    run(
        fmt::format("openssl req -x509 {} -keyout {d}/other.key -out {d}/other.pem -days 2 "
                    "-subj /CN=Lumivex-Other-CA",
                    ec, fmt::arg("d", d)));
    // Only a signing request; the server certificate is issued from it below by the test authority
    // instead of being self-signed.
    run(
        fmt::format("openssl req {} -keyout {d}/server.key -out {d}/server.csr "
                    "-subj /CN=127.0.0.1",
                    ec, fmt::arg("d", d)));
    {
      std::ofstream ext(dir / "server.ext");
      ext << "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
             "basicConstraints=CA:FALSE\n"
             "keyUsage=digitalSignature\n"
             "extendedKeyUsage=serverAuth\n";
    }
    run(
        fmt::format("openssl x509 -req -in {d}/server.csr -CA {d}/ca.pem -CAkey {d}/ca.key "
                    "-CAcreateserial -out {d}/server.pem -days 2 -extfile {d}/server.ext",
                    fmt::arg("d", d)));
    files.ca_file = (dir / "ca.pem").string();
    files.ca_pem = read_file(files.ca_file);
    files.cert_file = (dir / "server.pem").string();
    files.key_file = (dir / "server.key").string();
    files.other_ca_file = (dir / "other.pem").string();
  }
  ~CertificateDir() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
};

// True when line starts with name, compared ASCII case-insensitively, followed at once by a colon;
// e.g. "content-length: 5" matches "Content-Length", but "Content-Length :" or a line no longer
// than the name does not.
bool iequals_prefix(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || line[name.size()] != ':') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(line[i])) !=
        std::tolower(static_cast<unsigned char>(name[i]))) {
      return false;
    }
  }
  return true;
}

// Strips only spaces and tabs from both ends; other whitespace such as CR stays.
std::string trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return std::string(text);
}

// Compresses in one Z_FINISH call; windowBits 15 + 16 selects a gzip header and trailer instead of
// zlib's, and the buffer is sized from deflateBound plus slack, then trimmed to total_out.
std::string gzip(std::string_view text) {
  z_stream stream{};
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, text.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// Two lowercase hex digits per byte, e.g. bytes 0x0a and 0xff give "0aff".
std::string hex(const unsigned char* bytes, unsigned size) {
  std::string out;
  for (unsigned i = 0; i < size; ++i) out += fmt::format("{:02x}", bytes[i]);
  return out;
}

// Blocking TLS connection over one accepted socket.
class Connection {
 public:
  // The socket stays owned by serve, which closes it after this object is destroyed.
  Connection(SSL_CTX* ctx, int fd) : ssl_(SSL_new(ctx)) { SSL_set_fd(ssl_, fd); }
  // Sends close_notify unless reset switched to quiet shutdown, then frees the session; the socket
  // is not closed here.
  ~Connection() {
    SSL_shutdown(ssl_);
    SSL_free(ssl_);
  }
  bool handshake() { return SSL_accept(ssl_) == 1; }
  // Ends the connection with a reset instead of an orderly close.
  void reset(int fd) {
    // Quiet shutdown keeps the destructor from sending close_notify, and a zero-second linger
    // makes the later close send a TCP reset.
    SSL_set_quiet_shutdown(ssl_, 1);
    linger hard{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  }
  // Bytes into `out`; false at the end or on an error.
  bool read_some(std::string& out) {
    const int got = SSL_read(ssl_, block_, sizeof block_);
    // Zero and negative results, an orderly close and an error alike, both end reading.
    if (got <= 0) return false;
    out.append(block_, static_cast<std::size_t>(got));
    return true;
  }
  bool write(std::string_view bytes) {
    while (!bytes.empty()) {
      const int put = SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()));
      if (put <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
  }

 private:
  SSL* ssl_;
  char block_[64 * 1024];  // one TLS record is at most 16 KiB
};

}  // namespace

// The function-local static builds the certificates on the first call, once even under concurrent
// calls, and removes them at program exit; a failure throws from that call.
const TestCertificates& test_certificates() {
  static CertificateDir dir;
  return dir.files;
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  return hex(digest, size);
}

// Everything before the first '?', e.g. "/2/files/upload?hop=1" gives "/2/files/upload"; with no
// query, npos keeps the whole target.
std::string RecordedRequest::path() const { return target.substr(0, target.find('?')); }

// Skips the name and colon of the first matching line and trims the rest; later duplicates are
// ignored.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& line : header_lines) {
    if (iequals_prefix(line, name)) return trim(std::string_view(line).substr(name.size() + 1));
  }
  return std::nullopt;
}

// The reply reply_to chooses; serve turns it into a status line, Content-Length, extra fields and
// body, or withholds it for the stall flags.
struct FakeDropbox::Reply {
  int status = 200;
  std::string body;
  std::vector<std::string> fields;
  bool stall_before = false;   // send nothing, wait for the end
  bool stall_in_body = false;  // send the head and half the body, then wait
};

FakeDropbox::FakeDropbox(FakeBehavior behavior) : behavior_(std::move(behavior)) {
  std::signal(SIGPIPE, SIG_IGN);  // a client that hangs up must not end the test
  const auto& certs = test_certificates();
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (SSL_CTX_use_certificate_chain_file(ctx, certs.cert_file.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, certs.key_file.c_str(), SSL_FILETYPE_PEM) != 1) {
    throw std::runtime_error("fake dropbox: cannot load the server certificate");
  }
  ssl_ctx_ = ctx;
  // Port 0 lets the kernel choose a free port; listen_on reads it back into port_ for base_url and
  // revive.
  if (!listen_on(0)) throw std::runtime_error("fake dropbox: cannot listen");
  // The fault is copied into the mutex-guarded fields before the acceptor starts, so workers see
  // it only through take_fault.
  set_fault(behavior_.fault, behavior_.fault_path, behavior_.fault_times);
  acceptor_ = std::thread([this] { accept_loop(); });
}

// Called by the constructor before the acceptor exists and by revive while holding mutex_.
bool FakeDropbox::listen_on(std::uint16_t port) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (behavior_.fault == Fault::stop_reading) {
    // Inherited by every accepted connection: a window this small fills at
    // once, so a client's send really stalls instead of ending in buffers.
    const int window = 64 * 1024;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd_, 64) != 0) {
    return false;
  }
  // getsockname reports the port the kernel picked when port is 0.
  socklen_t length = sizeof address;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  listening_ = true;
  return true;
}

// Does nothing while listening; otherwise closes the shut-down socket, binds a new one to the old
// port, and wakes the acceptor parked while listening_ was false.
bool FakeDropbox::revive() {
  std::lock_guard lock(mutex_);
  if (listening_) return true;
  ::close(listen_fd_);
  if (!listen_on(port_)) return false;
  stopped_cv_.notify_all();
  return true;
}

void FakeDropbox::set_fault(Fault fault, std::string path, int times) {
  std::lock_guard lock(mutex_);
  fault_ = fault;
  fault_path_ = std::move(path);
  faults_left_ = times;
}

// No fault or zero left gives none, and a path filter must equal the query-free path. A negative
// count never drops, so -1 applies forever; times 2 faults two matching requests and the third
// gets none.
Fault FakeDropbox::take_fault(const RecordedRequest& request) {
  std::lock_guard lock(mutex_);
  if (fault_ == Fault::none || faults_left_ == 0) return Fault::none;
  if (!fault_path_.empty() && fault_path_ != request.path()) return Fault::none;
  if (faults_left_ > 0) --faults_left_;
  return fault_;
}

// Shuts every connection and the listening socket down under the lock so blocked reads and polls
// return, wakes held connections, then joins the acceptor before the workers, because only the
// acceptor adds workers.
FakeDropbox::~FakeDropbox() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
    ::shutdown(listen_fd_, SHUT_RDWR);  // wakes the acceptor's poll
  }
  stopped_cv_.notify_all();
  acceptor_.join();
  for (auto& worker : workers_) worker.join();
  ::close(listen_fd_);
  // The context is freed only after every worker, and so every Connection using it, has finished.
  SSL_CTX_free(static_cast<SSL_CTX*>(ssl_ctx_));
}

std::string FakeDropbox::base_url() const { return fmt::format("https://127.0.0.1:{}", port_); }

std::vector<RecordedRequest> FakeDropbox::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<std::string> FakeDropbox::problems() const {
  std::lock_guard lock(mutex_);
  return problems_;
}

int FakeDropbox::connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

// Waits while not listening, then polls for at most a second so stopping_ and listening_ are
// rechecked regularly.
void FakeDropbox::accept_loop() {
  for (;;) {
    int listen_fd;
    {
      std::unique_lock lock(mutex_);
      stopped_cv_.wait(lock, [this] { return stopping_ || listening_; });
      if (stopping_) return;
      // Copied under the lock because revive may replace listen_fd_.
      listen_fd = listen_fd_;
    }
    pollfd waiting{listen_fd, POLLIN, 0};
    // Timeouts and errors, including the wakeup from a shut-down socket, loop back to the checks
    // above.
    if (::poll(&waiting, 1, 1000) <= 0) continue;
    const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    // A socket accepted after stopping_ is set is closed at once instead of getting a worker the
    // destructor would not join.
    if (stopping_) {
      ::close(fd);
      return;
    }
    ++connections_;
    open_fds_.push_back(fd);
    workers_.emplace_back([this, fd] { serve(fd); });
  }
}

void FakeDropbox::record(const RecordedRequest& request) {
  std::lock_guard lock(mutex_);
  requests_.push_back(request);
}

// Holds the connection, reading and writing nothing, until the fake stops.
void FakeDropbox::hold_until_stopped() {
  // revive also notifies stopped_cv_, but the predicate sends the wait back to sleep until
  // stopping_ is set.
  std::unique_lock lock(mutex_);
  stopped_cv_.wait(lock, [this] { return stopping_; });
}

// One keep-alive loop per connection: each pass parses a head and body from pending, which may
// already hold bytes of the next request, then replies; a failed read or write, a fault or a stall
// ends it.
void FakeDropbox::serve(int fd) {
  {
    // The inner scope destroys Connection before the socket leaves open_fds_ and is closed.
    Connection tls(static_cast<SSL_CTX*>(ssl_ctx_), fd);
    if (tls.handshake()) {
      std::string pending;
      bool open = true;
      while (open) {
        // The request head.
        std::size_t head_end;
        // Bytes past the blank line stay in pending for the body or the next request.
        while ((head_end = pending.find("\r\n\r\n")) == std::string::npos) {
          if (!tls.read_some(pending)) {
            open = false;
            break;
          }
        }
        if (!open) break;
        RecordedRequest request;
        std::istringstream head(pending.substr(0, head_end));
        pending.erase(0, head_end + 4);
        std::string line;
        std::getline(head, line);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream request_line(line);
        // A malformed request line leaves fields empty instead of failing.
        request_line >> request.method >> request.target >> request.version;
        std::uint64_t content_length = 0;
        bool expect_continue = false;
        while (std::getline(head, line)) {
          if (!line.empty() && line.back() == '\r') line.pop_back();
          request.header_lines.push_back(line);
        }
        // Without Content-Length the body is taken as empty.
        if (auto value = request.header("Content-Length")) content_length = std::stoull(*value);
        if (auto value = request.header("Expect")) expect_continue = (*value == "100-continue");
        if (auto value = request.header("Dropbox-API-Arg")) request.api_arg = *value;
        // 100 Continue goes out before any fault applies, so a waiting client starts sending its
        // body.
        if (expect_continue && !tls.write("HTTP/1.1 100 Continue\r\n\r\n")) break;
        // Taken once per request after the head is parsed, so a path filter counts only matching
        // requests.
        const Fault fault = take_fault(request);
        // Only the head is recorded here; body_length stays 0.
        if (fault == Fault::stop_reading) {
          record(request);
          hold_until_stopped();
          break;
        }
        // Where the body stops being read: half-way for a reset.
        const std::uint64_t body_goal =
            fault == Fault::reset_in_body ? content_length / 2 : content_length;

        // The body, digested as it arrives.
        EVP_MD_CTX* digest = EVP_MD_CTX_new();
        EVP_DigestInit_ex(digest, EVP_sha256(), nullptr);
        // e.g. a 1001-byte body under reset_in_body reads 500 bytes and leaves the rest unread.
        std::uint64_t left = body_goal;
        bool body_ok = true;
        while (left > 0) {
          // Leftover bytes from the head read are used before reading more.
          if (pending.empty() && !tls.read_some(pending)) {
            body_ok = false;
            break;
          }
          // take never passes the end of this body, so a pipelined next request stays in pending.
          const std::size_t take =
              static_cast<std::size_t>(std::min<std::uint64_t>(left, pending.size()));
          if (behavior_.digest) EVP_DigestUpdate(digest, pending.data(), take);
          // Keeps at most keep_body_bytes leading bytes; with 256 and two 200-byte chunks, the
          // first keeps 200 and the second 56.
          if (request.body.size() < behavior_.keep_body_bytes) {
            request.body.append(pending, 0,
                                std::min(take, behavior_.keep_body_bytes - request.body.size()));
          }
          pending.erase(0, take);
          left -= take;
          request.body_length += take;
        }
        unsigned char sum[EVP_MAX_MD_SIZE];
        unsigned sum_size = 0;
        // Finalised even when digests are off or the body was cut short, so the context is freed
        // on each path; under reset_in_body the hash covers only the half read.
        EVP_DigestFinal_ex(digest, sum, &sum_size);
        EVP_MD_CTX_free(digest);
        if (behavior_.digest) request.body_sha256 = hex(sum, sum_size);
        // A client that hung up mid-body leaves its request unrecorded.
        if (!body_ok) break;
        if (fault == Fault::reset_in_body) {
          record(request);
          tls.reset(fd);
          break;
        }
        if (fault == Fault::no_reply) {
          record(request);
          hold_until_stopped();
          break;
        }
        // These record the request, write their bytes (none for close_before_status), then end
        // with the usual TLS close.
        if (fault == Fault::garbage_reply || fault == Fault::scripted_reply ||
            fault == Fault::close_before_status) {
          record(request);
          if (fault == Fault::garbage_reply) tls.write("SPAM SPAM SPAM\r\nno reply here\r\n\r\n");
          if (fault == Fault::scripted_reply) tls.write(behavior_.scripted_reply);
          break;
        }
        if (fault == Fault::die_after_reply) {
          // Before the reply goes out, so the client's next call finds no server.
          std::lock_guard lock(mutex_);
          // listening_ false parks the acceptor, and the shut-down socket takes no new connections
          // until revive binds a new one.
          listening_ = false;
          ::shutdown(listen_fd_, SHUT_RDWR);
        }

        if (behavior_.on_request) behavior_.on_request(request);
        // The request is recorded only after reply_to has updated the sessions.
        Reply reply = reply_to(request);
        record(request);
        // raw_reply replaces every reply, redirects and stalls included, then closes.
        if (behavior_.raw_reply) {
          tls.write(*behavior_.raw_reply);
          break;
        }
        if (reply.stall_before) {
          hold_until_stopped();
          break;
        }
        std::string body = reply.body;
        // Content-Length is the full size even when stall_in_body sends half, e.g. 10 declared and
        // 5 sent, so the client keeps waiting.
        std::string text =
            fmt::format("HTTP/1.1 {} Fake\r\nContent-Length: {}\r\n", reply.status, body.size());
        for (const auto& field : reply.fields) text += field + "\r\n";
        text += "\r\n";
        if (reply.stall_in_body) {
          text += body.substr(0, body.size() / 2);
          tls.write(text);
          hold_until_stopped();
          break;
        }
        text += body;
        // A successful write loops back for the next request on this connection.
        if (!tls.write(text)) break;
      }
    }
  }
  // Removing the descriptor under the lock before closing keeps the destructor from shutting down
  // a number the system may have reused.
  std::lock_guard lock(mutex_);
  std::erase(open_fds_, fd);
  ::close(fd);
}

// Chooses in order: redirects, a before-reply stall, the fail path, then the upload endpoints;
// only the session endpoints touch shared state, under mutex_.
FakeDropbox::Reply FakeDropbox::reply_to(const RecordedRequest& request) {
  Reply reply;
  const std::string path = request.path();
  const bool stall_here = behavior_.stall_path.empty() || behavior_.stall_path == path;

  if (behavior_.redirects > 0) {
    const auto hop_at = request.target.find("?hop=");
    // With redirects 2, /x goes to /x?hop=1, then /x?hop=2, which is answered normally.
    const int hop = hop_at == std::string::npos ? 0 : std::stoi(request.target.substr(hop_at + 5));
    if (hop < behavior_.redirects) {
      reply.status = 307;
      reply.body = "redirected";  // a client must not take this for the final body
      reply.fields.push_back("Location: " + behavior_.redirect_location.value_or(
                                                fmt::format("{}?hop={}", path, hop + 1)));
      return reply;
    }
  }
  if (behavior_.stall == Stall::before_reply && stall_here) {
    reply.stall_before = true;
    return reply;
  }
  if (!behavior_.fail_path.empty() && behavior_.fail_path == path) {
    reply.status = behavior_.fail_status;
    reply.body = R"({"error_summary":"told to fail"})";
    return reply;
  }

  // Parsing with exceptions off gives a discarded value on bad JSON, so any non-object becomes an
  // empty object and lookups fall back to defaults.
  nlohmann::json arg = nlohmann::json::parse(request.api_arg, nullptr, false);
  if (!arg.is_object()) arg = nlohmann::json::object();
  std::lock_guard lock(mutex_);
  // A cursor must name a known session with an unsigned offset equal to the bytes received so far;
  // each failure goes to problems_. A session started with 100 bytes, then appended at offset 100
  // with 50, reaches 150.
  auto check_cursor = [&](const nlohmann::json& cursor) -> bool {
    if (!cursor.is_object() || !cursor.contains("session_id") || !cursor.contains("offset") ||
        !cursor["session_id"].is_string() || !cursor["offset"].is_number_unsigned()) {
      problems_.push_back("malformed cursor: " + request.api_arg);
      return false;
    }
    const auto id = cursor["session_id"].get<std::string>();
    auto session = sessions_.find(id);
    if (session == sessions_.end()) {
      problems_.push_back("unknown session: " + id);
      return false;
    }
    if (cursor["offset"].get<std::uint64_t>() != session->second) {
      problems_.push_back(fmt::format("offset {} for session {} at {}",
                                      cursor["offset"].get<std::uint64_t>(), id, session->second));
      return false;
    }
    session->second += request.body_length;
    return true;
  };

  reply.fields.push_back("Content-Type: application/json");
  if (path == "/2/files/upload") {
    reply.body =
        nlohmann::json{{"path_display", arg.value("path", "")}, {"size", request.body_length}}
            .dump();
  } else if (path == "/2/files/upload_session/start") {
    // Ids count up per fake, sess-1 then sess-2; the start body's length becomes the session's
    // first offset, and the session exists whatever body start_reply sends.
    const std::string id = fmt::format("sess-{}", next_session_++);
    sessions_[id] = request.body_length;
    reply.body = behavior_.start_reply.value_or(nlohmann::json{{"session_id", id}}.dump());
    if (behavior_.gzip_start_reply) {
      reply.body = gzip(reply.body);
      reply.fields.push_back("Content-Encoding: gzip");
    }
    reply.stall_in_body = behavior_.stall == Stall::in_start_body && stall_here;
  } else if (path == "/2/files/upload_session/append_v2") {
    if (!check_cursor(arg.value("cursor", nlohmann::json()))) {
      reply.status = 409;
      reply.body = R"({"error_summary":"incorrect_offset"})";
    } else {
      reply.body = "null";
    }
  } else if (path == "/2/files/upload_session/finish") {
    if (!check_cursor(arg.value("cursor", nlohmann::json()))) {
      reply.status = 409;
      reply.body = R"({"error_summary":"incorrect_offset"})";
    } else {
      // The cursor was validated, so these lookups exist; the size includes this final body, and
      // erasing the session makes any reuse an unknown session.
      const auto id = arg["cursor"]["session_id"].get<std::string>();
      reply.body = nlohmann::json{{"size", sessions_[id]}}.dump();
      sessions_.erase(id);
    }
  } else {
    reply.status = 404;
    reply.body = "{}";
  }
  return reply;
}

}  // namespace lumivex::testing
