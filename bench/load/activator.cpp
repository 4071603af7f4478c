/*
 * Runs systemd-socket-activate as a forked child whose standard error is a pipe back to this
 * process, and reads that log to learn what the activator did. From the log it learns when the
 * activator listens, which caller port each spawned copy serves, and each copy's exit code.
 * start() must succeed before port(), copy_for() or copies() mean anything. read_log() has to be
 * called whenever the log is readable. stop(), also run by the destructor, ends the copies and the
 * activator and drains the rest of the log.
 */
#include "load/activator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vorla::bench {

namespace {

// Binding to port 0 lets the kernel pick a free loopback port, read back with getsockname; 0 means
// any step failed, and start() then gives up.
uint16_t free_loopback_port() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  uint16_t port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  close(fd);
  return port;
}

}  // namespace

Activator::~Activator() { stop(); }

bool Activator::start(const std::string& binary, const std::string& dir) {
  // A port found free may be taken before the activator binds it; then it
  // ends at once and another is tried.
  for (int attempt = 0; attempt < 5 && !listening_; ++attempt) {
    // Clears what an earlier attempt left: its child, its log and any half line.
    stop();
    port_ = free_loopback_port();
    if (port_ == 0) return false;
    const std::string listen = "127.0.0.1:" + std::to_string(port_);
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) return false;
    pid_ = fork();
    if (pid_ < 0) return false;
    // In the child, dup2 gives standard error a descriptor without close-on-exec, so the activator
    // keeps the pipe after exec while both original pipe ends close. The chdir makes
    // "--session-dir ." name `dir`. Exit 126 or 127 shows whether chdir or exec failed.
    if (pid_ == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      dup2(p[1], STDERR_FILENO);
      if (chdir(dir.c_str()) != 0) _exit(126);
      execlp("systemd-socket-activate", "systemd-socket-activate", "--inetd", "-a", "-l",
             listen.c_str(), binary.c_str(), "--telnet", "--session-dir", ".",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    // With its write end closed here, the read end can reach end of file once the child side lets
    // go of the pipe.
    close(p[1]);
    log_ = p[0];
    // Non-blocking, so read_log() stops at EAGAIN instead of waiting for more output.
    fcntl(log_, F_SETFL, fcntl(log_, F_GETFL) | O_NONBLOCK);
    // An activator that could not bind ends, its log reaches EOF, log_ becomes -1, and this
    // returns early so the loop tries another port.
    wait_listening(10000);
  }
  return listening_;
}

// At start only: blocks in poll until the activator says it listens.
bool Activator::wait_listening(int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // The time left is recomputed on each pass, so log lines that are not the listening line do not
  // stretch the 10 s wait.
  while (!listening_ && log_ >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          end - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) break;
    pollfd p{log_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) break;
    read_log();
  }
  return listening_;
}

// Chunks are appended to text_, and each complete line is parsed in order. Only an unfinished tail
// is kept: "Listening on x\nConn" parses one line and keeps "Conn". It reads until EAGAIN, another
// error or EOF.
void Activator::read_log() {
  if (log_ < 0) return;
  char buf[16384];
  for (;;) {
    const ssize_t n = read(log_, buf, sizeof buf);
    if (n > 0) {
      text_.append(buf, static_cast<size_t>(n));
      size_t start = 0, nl;
      while ((nl = text_.find('\n', start)) != std::string::npos) {
        parse(text_.substr(start, nl - start));
        start = nl + 1;
      }
      text_.erase(0, start);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) {  // the activator has gone
      close(log_);
      log_ = -1;
    }
    return;
  }
}

// Pairs lines by order: a "Connection from" line sets last_peer_ and the next "Spawned" line takes
// it. A Spawned line with no connection line before it gets peer port 0.
void Activator::parse(const std::string& line) {
  long pid = 0;
  int code = 0;
  unsigned a = 0, b = 0, c = 0, d = 0, port = 0;
  if (line.starts_with("Listening on")) {
    listening_ = true;
  } else if (std::sscanf(line.c_str(), "Connection from %u.%u.%u.%u:%u", &a, &b, &c, &d, &port) ==
             5) {
    last_peer_ = static_cast<uint16_t>(port);
  } else if (const size_t at = line.find(" as PID ");
             line.starts_with("Spawned ") && at != std::string::npos) {
    // at + 8 skips the eight characters of " as PID " to reach the number.
    copies_.push_back({last_peer_, static_cast<pid_t>(std::atol(line.c_str() + at + 8)), {}});
    last_peer_ = 0;
  } else if (std::sscanf(line.c_str(), "Child %ld died with code %d", &pid, &code) == 2) {
    // Every copy with that pid gets the code.
    for (Copy& copy : copies_)
      if (copy.pid == pid) copy.code = code;
  } else if (!line.starts_with("Execing ") && !line.starts_with("Communication attempt")) {
    other_.push_back(line);
  }
}

// Linear search returning the first copy with that port; nullptr while no Spawned line for it has
// been read.
const Activator::Copy* Activator::copy_for(uint16_t peer_port) const {
  for (const Copy& copy : copies_)
    if (copy.peer_port == peer_port) return &copy;
  return nullptr;
}

void Activator::stop() {
  if (pid_ > 0) {
    // A copy still running is let go while the activator, its parent, has
    // not reaped it: its pid cannot have been given to another process.
    read_log();
    for (const Copy& copy : copies_)
      if (!copy.code && copy.pid > 0) kill(copy.pid, SIGKILL);
    kill(pid_, SIGTERM);
    // waitpid is retried on EINTR until the activator is reaped.
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }
  // Drains what remains in the log, then closes it. A second call finds pid_ -1 and log_ -1 and
  // changes nothing more.
  read_log();
  if (log_ >= 0) close(log_);
  log_ = -1;
  text_.clear();
}

}  // namespace vorla::bench
