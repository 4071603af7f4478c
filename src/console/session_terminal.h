// A caller on a socket as the console's terminal, the same on every system:
// a TelnetSession over the system's socket, and the system's own signals
// (or console controls) turned into the program's events. The caller's
// close or reset, or output that makes no progress for the stall time, is a
// hang-up; IAC IP and IAC BRK (and the byte 3, through the key decoder) are
// the Ctrl-Break.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/byte_terminal.h"
#include "console/socket_port.h"
#include "console/telnet_session.h"

namespace vorla {

class SessionTerminal : public ByteTerminal {
 public:
  SessionTerminal(const SessionTerminal&) = delete;
  SessionTerminal& operator=(const SessionTerminal&) = delete;

  uint64_t esc_alone_ms() const override { return SOCKET_ESC_ALONE_MS; }
  TermSize size() override { return session_.size(); }
  bool write_out(const char* data, size_t n) override;
  WaitResult wait(int timeout_ms, bool for_input) override;
  size_t read_input(uint8_t* buf, size_t cap) override;
  TerminalEvents take_events() override;

 protected:
  // port must outlive this terminal (a derived class keeps it in a base
  // that comes before this one).
  SessionTerminal(SocketPort& port, TelnetProtocol::Mode mode, TelnetLimits limits);
  ~SessionTerminal() override = default;

  // The system's part: what its signals or console controls ask for, added
  // to events.
  virtual void service_system(TerminalEvents& events) = 0;

  // Turns what the system and the session saw into events; true if the
  // program has to end or break (what a write in progress stops for).
  bool service();
  bool output_gone() const { return output_gone_; }

  TelnetSession session_;

 private:
  // The caller is gone: a hang-up, and nothing more is written.
  void lost();

  SocketPort& port_;  // for its clock
  bool output_gone_ = false;
  TerminalEvents events_{};
};

}  // namespace vorla
