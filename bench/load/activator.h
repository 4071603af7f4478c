// The built program behind systemd-socket-activate on a free loopback port
// (--inetd -a, one copy per caller, each with --telnet --session-dir .), as
// a systemd socket unit or inetd would serve it. The activator logs every
// connection and every copy on its standard error: that log is read as it
// comes, or the pipe fills and the activator stops accepting.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorla::bench {

class Activator {
 public:
  Activator() = default;
  ~Activator();
  Activator(const Activator&) = delete;
  Activator& operator=(const Activator&) = delete;

  // Starts it in `dir`; false when it did not come to listen.
  bool start(const std::string& binary, const std::string& dir);
  uint16_t port() const { return port_; }
  pid_t pid() const { return pid_; }

  // Its log, for an event loop: readable when it wrote. read_log() takes
  // what is there without blocking.
  int log_fd() const { return log_; }
  void read_log();

  // One copy per accepted connection: the caller's port (its side of the
  // loopback connection), the copy's pid, and its exit code once it ended.
  struct Copy {
    uint16_t peer_port = 0;
    pid_t pid = -1;
    std::optional<int> code;
  };
  const std::vector<Copy>& copies() const { return copies_; }
  const Copy* copy_for(uint16_t peer_port) const;

  // Lines it logged that were none of the usual ones (the copies' own
  // complaints, the activator's errors).
  const std::vector<std::string>& other_lines() const { return other_; }

  // Ends it (SIGTERM), then any copy still running (SIGKILL, by pid).
  void stop();

 private:
  bool wait_listening(int timeout_ms);
  void parse(const std::string& line);

  pid_t pid_ = -1;
  int log_ = -1;
  uint16_t port_ = 0;
  std::string text_;  // the log's unfinished last line
  bool listening_ = false;
  uint16_t last_peer_ = 0;  // from the "Connection from" line before "Spawned"
  std::vector<Copy> copies_;
  std::vector<std::string> other_;
};

}  // namespace vorla::bench
