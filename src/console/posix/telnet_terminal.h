// A telnet caller as the console's terminal: the caller's socket (standard
// input and output under inetd or a systemd socket unit, or a socket a BBS
// handed over), the telnet protocol on it, and the signals a service has to
// answer. A peer's close or reset, or output that makes no progress for 60 s,
// is a hang-up; IAC IP and IAC BRK (and the byte 3, through the key decoder)
// are the Ctrl-Break.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "console/byte_terminal.h"
#include "console/posix/telnet_link.h"
#include "console/telnet_session.h"

namespace vorla {

class TelnetTerminal final : public ByteTerminal {
 public:
  // mode Negotiate: this program runs the connection (--telnet); Passive:
  // a BBS did the negotiation (DOOR32.SYS), the screen is raw CP437.
  // crash_restore: the crash handler may write the restore bytes to standard
  // output (it is the socket).
  TelnetTerminal(int in_fd, int out_fd, TelnetProtocol::Mode mode, bool crash_restore,
                 TelnetLimits limits = {});
  ~TelnetTerminal() override;
  TelnetTerminal(const TelnetTerminal&) = delete;
  TelnetTerminal& operator=(const TelnetTerminal&) = delete;

  void take_terminal() override;
  void release_terminal() override;
  bool cp437_mode() const override { return cp437_; }
  uint64_t esc_alone_ms() const override { return SOCKET_ESC_ALONE_MS; }
  TermSize size() override { return session_.size(); }
  bool write_out(const char* data, size_t n) override;
  WaitResult wait(int timeout_ms, bool for_input) override;
  size_t read_input(uint8_t* buf, size_t cap) override;
  TerminalEvents take_events() override;

 private:
  // Turns the caught signals and what the session saw into events; true if
  // the program has to end or break (what a write in progress stops for).
  bool service();
  // The caller is gone: a hang-up, and nothing more is written.
  void lost();

  TelnetLink link_;
  TelnetSession session_;
  bool crash_restore_;
  bool cp437_ = true;
  bool taken_ = false;
  bool output_gone_ = false;
  int wake_read_ = -1;  // the signals' wake pipe
  TerminalEvents events_{};
};

}  // namespace vorla
