// A caller's socket on POSIX, as the telnet session's SocketPort: the
// descriptors it is read from and written to (one socket under inetd or a
// systemd socket unit, or a socket a BBS handed over) and the descriptor
// that wakes a wait (the signals' wake pipe). Every wait blocks in poll.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/socket_port.h"

namespace vorla {

class TelnetLink final : public SocketPort {
 public:
  // in_fd and out_fd may be the same socket; they are not closed here. A
  // socket is used with per-call flags (its file description may be shared:
  // a BBS keeps the caller's socket for after the door) and its flags stay
  // as they are; anything else is made non-blocking.
  TelnetLink(int in_fd, int out_fd);

  // wake_fd (or -1): readable means a wait is woken.
  void wake_on(int wake_fd) { wake_ = wake_fd; }

  long read_some(uint8_t* buffer, size_t n) override;
  long write_some(const char* data, size_t n) override;
  unsigned wait(bool for_read, bool for_write, int timeout_ms) override;
  uint64_t now_ms() override;

 private:
  int in_;
  int out_;
  bool in_socket_ = false;
  bool out_socket_ = false;
  int wake_ = -1;
};

}  // namespace vorla
