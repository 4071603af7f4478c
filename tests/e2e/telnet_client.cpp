/*
 * Drives the program over telnet for the tests, from both ends. TelnetClient wraps a nonblocking
 * socket: read_socket drains it into take, a byte-level state machine that splits plain data from
 * IAC commands. Data is fed to the VtermScreen through show, and show's replies go back as keys;
 * commands are logged, then answered through option and subnegotiation. Every outgoing byte goes
 * through put, which keeps reading while the socket is full. TelnetServer starts
 * systemd-socket-activate on a free loopback port, learns each spawned copy's pid and exit code
 * from its standard error in read_log, and tears everything down in its destructor.
 */
#include "e2e/telnet_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "e2e/vterm_harness.h"

namespace vorla::e2e {

namespace {

using Clock = std::chrono::steady_clock;

// The protocol's bytes, spelled out here again on purpose: the client must
// not share the program's own telnet code.
constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr uint8_t IP = 244, BRK = 243;
constexpr uint8_t OPT_BINARY = 0, OPT_ECHO = 1, OPT_SGA = 3, OPT_TTYPE = 24, OPT_NAWS = 31;

// Turns the time until the deadline into a poll timeout: 0 once the deadline has passed, and
// capped at 1'000'000'000 so the count from a 64-bit duration fits in an int.
int ms_left(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return left > 1'000'000'000 ? 1'000'000'000 : static_cast<int>(left);
}

// Appends errno's text, so it must be called right after the failing call, before anything else
// can change errno.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Three-byte option command; for example cmd(DO, OPT_ECHO) gives the bytes 255 253 1.
std::string cmd(uint8_t verb, uint8_t opt) {
  return {static_cast<char>(IAC), static_cast<char>(verb), static_cast<char>(opt)};
}

}  // namespace

// ---- the caller --------------------------------------------------------------------------

TelnetClient::TelnetClient(int fd, TelnetClientOptions options)
    : VtermScreen(options.cols, options.rows, options.cp437),
      options_(std::move(options)),
      fd_(fd) {
  // A negative descriptor, which connect_loopback returns on failure, is refused here, so a failed
  // connect shows up at construction.
  if (fd_ < 0) throw std::runtime_error("no connection");
  // Nonblocking, so read_socket can drain until EAGAIN and put can fall back to poll instead of
  // blocking.
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

// hang_up sets fd_ to -1, so a connection that was already hung up is not closed twice.
TelnetClient::~TelnetClient() {
  if (fd_ >= 0) close(fd_);
}

// A blocking connect; the client constructor makes the socket nonblocking afterwards.
int TelnetClient::connect_loopback(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void TelnetClient::put(std::string_view bytes) {
  if (fd_ < 0) throw std::runtime_error("send after hanging up");
  const auto deadline = Clock::now() + std::chrono::seconds(15);
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE, which fail reports, instead of
    // raising SIGPIPE in the test process.
    const ssize_t r = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (r > 0) {
      bytes.remove_prefix(static_cast<size_t>(r));
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno != EAGAIN) fail("send to the program");
    // The program is not reading: keep taking its output while waiting.
    const int left = ms_left(deadline);
    if (left == 0) throw std::runtime_error("the program takes no more input");
    // Waking on POLLIN too lets the loop drain the program's output, which unblocks a program
    // stuck writing to us. The 15 s deadline covers the whole send, not each wait.
    pollfd p{fd_, POLLOUT | POLLIN, 0};
    if (poll(&p, 1, left) < 0 && errno != EINTR) fail("poll");
    read_socket();
  }
}

// Doubles each 255 so the program reads it as data: the keys "x\xFF" go out as 'x' 255 255.
void TelnetClient::send(std::string_view keys) {
  std::string out;
  for (char c : keys) {
    out += c;
    if (static_cast<uint8_t>(c) == IAC) out += c;
  }
  put(out);
}

void TelnetClient::send_raw(std::string_view bytes) { put(bytes); }
void TelnetClient::interrupt() { put(std::string{static_cast<char>(IAC), static_cast<char>(IP)}); }
void TelnetClient::brk() { put(std::string{static_cast<char>(IAC), static_cast<char>(BRK)}); }

// The local view is resized before the NAWS is sent, so output drawn for the new size lands on a
// screen of that size.
void TelnetClient::resize(int cols, int rows) {
  options_.cols = cols;
  options_.rows = rows;
  resize_view(cols, rows);
  send_size();
}

void TelnetClient::send_size() {
  std::string s = {static_cast<char>(IAC), static_cast<char>(SB), static_cast<char>(OPT_NAWS)};
  // Each 16-bit value goes high byte first, and a byte equal to 255 is doubled inside the
  // subnegotiation. For example, 80 columns by 255 rows gives 255 250 31 0 80 0 255 255 255 240.
  for (int v : {options_.cols >> 8, options_.cols & 255, options_.rows >> 8, options_.rows & 255}) {
    s += static_cast<char>(v);
    if (v == IAC) s += static_cast<char>(IAC);
  }
  s += static_cast<char>(IAC);
  s += static_cast<char>(SE);
  put(s);
}

void TelnetClient::option(uint8_t verb, uint8_t opt) {
  if (!options_.negotiate) return;
  // take routes only verbs 251 to 254 here, so verb - WILL indexes 0 to 3. Each verb and option
  // pair is answered at most once. WONT and DONT are never answered and never marked.
  bool& answered = answered_[verb - WILL][opt];
  if (answered || verb == WONT || verb == DONT) return;
  answered = true;
  if (verb == WILL) {
    // Accepts the program's offer of ECHO, SGA or BINARY and turns down any other option it
    // offers.
    put(cmd(opt == OPT_ECHO || opt == OPT_SGA || opt == OPT_BINARY ? DO : DONT, opt));
    return;
  }
  // DO
  if (opt == OPT_NAWS) {
    put(cmd(options_.naws ? WILL : WONT, OPT_NAWS));
    // The size follows the WILL at once, as a program asking DO NAWS expects.
    if (options_.naws) send_size();
  } else if (opt == OPT_TTYPE) {
    put(cmd(options_.terminal_type ? WILL : WONT, OPT_TTYPE));
  } else if (opt == OPT_BINARY || opt == OPT_SGA) {
    put(cmd(WILL, opt));
  } else {
    // Options this client does not handle are refused.
    put(cmd(WONT, opt));
  }
}

void TelnetClient::subnegotiation() {
  // Counts every TERMINAL-TYPE SEND, even ones left unanswered, so tests can see how often the
  // program asked. The reply is the type after a 0 byte, framed by IAC SB 24 and IAC SE. Other
  // subnegotiations are ignored.
  if (sub_.size() >= 2 && static_cast<uint8_t>(sub_[0]) == OPT_TTYPE && sub_[1] == 1) {
    ++type_requests_;
    if (!options_.negotiate || !options_.terminal_type) return;
    std::string s = {static_cast<char>(IAC), static_cast<char>(SB), static_cast<char>(OPT_TTYPE),
                     0};
    s += *options_.terminal_type;
    s += static_cast<char>(IAC);
    s += static_cast<char>(SE);
    put(s);
  }
}

// state_, verb_ and sub_ persist between calls, so a command split across two recv chunks is still
// recognized.
void TelnetClient::take(const uint8_t* p, size_t n) {
  std::string data;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = p[i];
    switch (state_) {
      case State::Data:
        if (b == IAC) {
          state_ = State::Iac;
        } else {
          data += static_cast<char>(b);
        }
        break;
      case State::Iac:
        state_ = State::Data;
        // IAC IAC is a data byte 255 and is not logged in commands_.
        if (b == IAC) {
          data += static_cast<char>(b);
          break;
        }
        commands_ += static_cast<char>(IAC);
        commands_ += static_cast<char>(b);
        // WILL, DO, WONT and DONT (251 to 254) take one option byte. Other verbs, such as 241, are
        // complete after two bytes and fall back to Data.
        if (b >= WILL) {
          verb_ = b;
          state_ = State::Option;
        } else if (b == SB) {
          sub_.clear();
          state_ = State::Sub;
        }
        break;
      case State::Option:
        commands_ += static_cast<char>(b);
        state_ = State::Data;
        // What was shown so far goes first: the answers may change it.
        shown_ += data;
        // The emulator may return bytes to send, such as answers to queries in the output. They go
        // back through send, so any 255 in them is doubled.
        if (const std::string reply = show(data.data(), data.size()); !reply.empty()) send(reply);
        data.clear();
        option(verb_, b);
        break;
      case State::Sub:
        commands_ += static_cast<char>(b);
        // Inside a subnegotiation, IAC IAC is a literal 255; IAC followed by any other byte,
        // normally SE, ends it.
        if (b == IAC) {
          state_ = State::SubIac;
        } else {
          sub_ += static_cast<char>(b);
        }
        break;
      case State::SubIac:
        commands_ += static_cast<char>(b);
        if (b == IAC) {
          sub_ += static_cast<char>(b);
          state_ = State::Sub;
        } else {
          state_ = State::Data;
          subnegotiation();
        }
        break;
    }
  }
  // Shows whatever data the chunk held after its last option command.
  shown_ += data;
  if (const std::string reply = show(data.data(), data.size()); !reply.empty()) send(reply);
}

// Drains the socket until it would block, passing each chunk to take at once. A zero read or any
// error other than EINTR or EAGAIN marks the connection ended, and nothing is read after that.
void TelnetClient::read_socket() {
  if (fd_ < 0 || eof_) return;
  uint8_t buf[65536];
  for (;;) {
    const ssize_t r = recv(fd_, buf, sizeof buf, 0);
    if (r > 0) {
      take(buf, static_cast<size_t>(r));
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno == EAGAIN) return;
    eof_ = true;  // closed or reset
    return;
  }
}

void TelnetClient::pump() { read_socket(); }

// Reads before testing pred, so a condition that already holds returns true without waiting, and
// pred is tested once more after the connection ends.
bool TelnetClient::wait_until(const std::function<bool()>& pred, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    read_socket();
    if (pred()) return true;
    if (eof_ || fd_ < 0) return false;
    const int left = ms_left(deadline);
    if (left == 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, left) < 0 && errno != EINTR) fail("poll");
  }
}

bool TelnetClient::wait_for_text(std::string_view text, int y, int timeout_ms) {
  return wait_until(
      [&] {
        // A positive y searches that row only; 0 or less searches the whole screen.
        if (y > 0) return row_text(y).find(text) != std::string::npos;
        return screen_text().find(text) != std::string::npos;
      },
      timeout_ms);
}

bool TelnetClient::wait_closed(int timeout_ms) {
  // The predicate never holds, so this returns only on end of connection or timeout, and eof_
  // tells which.
  wait_until([] { return false; }, timeout_ms);
  return eof_;
}

void TelnetClient::hang_up(bool reset) {
  if (fd_ < 0) return;
  // SO_LINGER on with a zero timeout makes close discard unsent data and reset the connection
  // instead of shutting it down normally.
  if (reset) {
    linger l{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  }
  close(fd_);
  fd_ = -1;
}

// ---- the server ----------------------------------------------------------------------------

namespace {

// Binding to port 0 lets the kernel choose a free port, read back with getsockname; the socket is
// then closed so the activator can bind that port.
uint16_t free_port() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) fail("socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(fd);
    fail("bind");
  }
  close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace

TelnetServer::TelnetServer(std::vector<std::string> args) {
  // mkdtemp fills in the XXXXXX in place, so the template must be a writable string.
  std::string templ = (std::filesystem::temp_directory_path() / "vorla-telnet-XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr) fail("mkdtemp");
  dir_ = templ;

  // A port found free may be taken before the activator binds it: then it
  // ends at once, and another port is tried.
  for (int attempt = 0; attempt < 5; ++attempt) {
    port_ = free_port();
    // -l gives the listening address, -a makes the activator accept each connection and start one
    // copy per caller, and --inetd hands that connection to the copy as its standard input and
    // output.
    std::vector<std::string> argv = {
        "systemd-socket-activate",   "--inetd", "-a", "-l", "127.0.0.1:" + std::to_string(port_),
        PtyProgram::built_program(), "--telnet"};
    argv.insert(argv.end(), args.begin(), args.end());
    // The copies get only PATH and the sanitizer settings, so the rest of the test's environment
    // cannot change what the program does.
    std::vector<std::string> env;
    if (const char* p = std::getenv("PATH")) env.push_back(std::string("PATH=") + p);
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
      if (const char* v = std::getenv(name)) env.push_back(std::string(name) + "=" + v);
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    std::vector<char*> cenv;
    for (auto& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    const std::string workdir = dir_.string();

    int pipefd[2];
    // The pipe carries the activator's standard error to read_log; O_CLOEXEC keeps the parent's
    // ends out of other children.
    if (pipe2(pipefd, O_CLOEXEC) != 0) fail("pipe2");
    pid_ = fork();
    if (pid_ < 0) fail("fork");
    if (pid_ == 0) {
      // In the child, standard input and output go to /dev/null, standard error goes to the pipe,
      // and all other descriptors are closed. Exit code 126 means chdir failed; 127 means exec
      // failed.
      const int null = open("/dev/null", O_RDWR);
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      dup2(pipefd[1], STDERR_FILENO);
      close_range(3, ~0U, 0);
      if (chdir(workdir.c_str()) != 0) _exit(126);
      execvpe(cargv[0], cargv.data(), cenv.data());
      _exit(127);
    }
    // Closing the write end here lets read_log see end of file when the activator exits.
    close(pipefd[1]);
    log_ = pipefd[0];
    fcntl(log_, F_SETFL, fcntl(log_, F_GETFL) | O_NONBLOCK);
    const auto deadline = Clock::now() + std::chrono::seconds(15);
    // read_log returns false on timeout or when the activator has ended, as it does when the port
    // was taken; either way the loop stops.
    while (log_text_.find("Listening on") == std::string::npos) {
      if (!read_log(ms_left(deadline))) break;
    }
    if (log_text_.find("Listening on") != std::string::npos) return;
    // Not listening: the activator is killed and reaped, and the log state is reset before another
    // port is tried.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    close(log_);
    log_ = -1;
    pid_ = -1;
    log_text_.clear();
  }
  throw std::runtime_error("systemd-socket-activate did not listen");
}

TelnetServer::~TelnetServer() {
  if (pid_ > 0) {
    // The activator is stopped first. The last of its log is then read, so copies that already
    // ended have their codes. Copies with no code are killed, and the directory is removed last,
    // with errors ignored.
    kill(pid_, SIGTERM);
    int st = 0;
    while (waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
    }
  }
  read_log(0);
  for (const Copy& c : copies_)
    if (!c.code) kill(c.pid, SIGKILL);
  if (log_ >= 0) close(log_);
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

// Reads what the activator logged: "Spawned ... as PID n." and "Child n
// died with code c". Anything else (the program's own complaints) is
// passed on. False when nothing came in time or the log ended.
bool TelnetServer::read_log(int timeout_ms) {
  if (log_ < 0) return false;
  pollfd p{log_, POLLIN, 0};
  // Returns false without reading when poll times out; a timeout_ms of 0 makes this a check that
  // does not wait.
  if (poll(&p, 1, timeout_ms) <= 0) return false;
  char buf[4096];
  bool got = false;
  for (;;) {
    const ssize_t r = read(log_, buf, sizeof buf);
    if (r > 0) {
      log_text_.append(buf, static_cast<size_t>(r));
      got = true;
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) {  // the activator has gone
      close(log_);
      log_ = -1;
    }
    break;
  }
  // Only complete lines are parsed; a partial line stays in log_text_ past parsed_ until its
  // newline arrives.
  size_t nl;
  while ((nl = log_text_.find('\n', parsed_)) != std::string::npos) {
    const std::string line = log_text_.substr(parsed_, nl - parsed_);
    parsed_ = nl + 1;
    long pid = 0;
    int code = 0;
    if (const size_t at = line.find(" as PID ");
        line.starts_with("Spawned ") && at != std::string::npos) {
      // 8 is the length of " as PID ", so strtol reads the number right after it.
      pid = std::strtol(line.c_str() + at + 8, nullptr, 10);
      copies_.push_back({static_cast<pid_t>(pid), std::nullopt});
    } else if (std::sscanf(line.c_str(), "Child %ld died with code %d", &pid, &code) == 2) {
      for (Copy& c : copies_)
        if (c.pid == pid) c.code = code;
    } else if (!line.starts_with("Listening on") && !line.starts_with("Communication attempt") &&
               !line.starts_with("Connection from") && !line.starts_with("Execing ")) {
      // Lines other than the activator's own notices go to the test's standard error.
      std::fprintf(stderr, "%s\n", line.c_str());
    }
  }
  return got;
}

// Reads the log without waiting first, so the list is current.
const std::vector<TelnetServer::Copy>& TelnetServer::copies() {
  read_log(0);
  return copies_;
}

// Returns as soon as count copies are known; on timeout or at the end of the log, it reports
// whether enough were seen anyway.
bool TelnetServer::wait_started(size_t count, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (copies().size() < count) {
    const int left = ms_left(deadline);
    if (left == 0 || !read_log(left)) return copies_.size() >= count;
  }
  return true;
}

std::optional<int> TelnetServer::wait_exit(size_t n, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    read_log(0);
    // code is an optional, so a copy that exited with 0 counts as ended. nullopt means the
    // deadline passed, the log closed, or copy n never started.
    if (n < copies_.size() && copies_[n].code) return copies_[n].code;
    const int left = ms_left(deadline);
    if (left == 0 || log_ < 0) return std::nullopt;
    read_log(left);
  }
}

bool TelnetServer::wait_gone(size_t n, int timeout_ms) {
  if (!wait_started(n + 1, timeout_ms)) return false;
  // A pidfd becomes readable when the process exits, before it is reaped, so this sees the copy
  // gone even while the activator has not collected it. ESRCH means there is no such process.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, copies_[n].pid, 0));
  if (pidfd < 0) return errno == ESRCH;  // already gone
  pollfd p{pidfd, POLLIN, 0};
  int r;
  do {
    r = poll(&p, 1, timeout_ms);
  } while (r < 0 && errno == EINTR);
  close(pidfd);
  return r > 0;
}

}  // namespace vorla::e2e
