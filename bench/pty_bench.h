// What the benchmarks that run the built program in a pseudo-terminal share:
// a directory for its answer files, starting it, reading its output until
// something has come, and its CPU time.
#pragma once

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

namespace vorla::bench {

using Clock = std::chrono::steady_clock;

// CPU time of a process so far, in seconds, from the scheduler's nanosecond count.
inline double cpu_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  unsigned long long ns = 0;
  in >> ns;
  return static_cast<double>(ns) / 1e9;
}

// Reads what the program writes until `done(seen)` holds; false after 20 s or
// when the terminal closes.
template <typename Done>
bool read_until_done(int fd, std::string& seen, Done done) {
  const auto end = Clock::now() + std::chrono::seconds(20);
  while (!done(seen)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[8192];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    seen.append(buf, static_cast<size_t>(n));
  }
  return true;
}

// The same, until `needle` has come after offset `from` of what was seen.
inline bool read_until(int fd, std::string& seen, const std::string& needle, size_t from = 0) {
  return read_until_done(
      fd, seen, [&](const std::string& s) { return s.find(needle, from) != std::string::npos; });
}

// A directory of its own for the program's answer files, removed at the end
// whatever happens.
struct TempDir {
  char path[32] = "/tmp/vorla-bench-XXXXXX";
  bool made = mkdtemp(path) != nullptr;
  TempDir() = default;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    if (!made) return;
    for (const char* name : {"VORLA-W.APP", "VORLA-C.app", "Vorla-D.APP"})
      unlink((std::string(path) + "/" + name).c_str());
    rmdir(path);
  }
};

// The program, started in an 80x25 pseudo-terminal in `dir` with TERM=term.
struct Child {
  pid_t pid = -1;
  int master = -1;
};

inline Child start(const char* binary, const char* dir, const char* term = "xterm-256color") {
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = 25;
  Child c;
  c.pid = forkpty(&c.master, nullptr, nullptr, &ws);
  if (c.pid == 0) {
    if (chdir(dir) != 0) _exit(127);
    setenv("TERM", term, 1);
    execl(binary, binary, static_cast<char*>(nullptr));
    _exit(127);
  }
  return c;
}

inline void stop(Child& c) {
  if (c.pid > 0) {
    kill(c.pid, SIGTERM);
    int status = 0;
    waitpid(c.pid, &status, 0);
  }
  if (c.master >= 0) close(c.master);
  c = Child{};
}

}  // namespace vorla::bench
