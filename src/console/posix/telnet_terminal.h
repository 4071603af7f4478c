// A telnet caller as the console's terminal on POSIX: the caller's socket
// (standard input and output under inetd or a systemd socket unit, or a
// socket a BBS handed over) and the signals a service has to answer.
#pragma once

#include <cstdint>

#include "console/posix/telnet_link.h"
#include "console/session_terminal.h"

namespace vorla {

namespace posix {
// The link comes before the session that uses it.
struct TelnetLinkHolder {
  TelnetLinkHolder(int in_fd, int out_fd) : link_(in_fd, out_fd) {}
  TelnetLink link_;
};
}  // namespace posix

class TelnetTerminal final : private posix::TelnetLinkHolder, public SessionTerminal {
 public:
  // mode Negotiate: this program runs the connection (--telnet); Passive:
  // a BBS did the negotiation (DOOR32.SYS), the screen is raw CP437.
  // crash_restore: the crash handler may write the restore bytes to standard
  // output (it is the socket).
  TelnetTerminal(int in_fd, int out_fd, TelnetProtocol::Mode mode, bool crash_restore,
                 TelnetLimits limits = {});
  ~TelnetTerminal() override;

  void take_terminal() override;
  void release_terminal() override;
  bool cp437_mode() const override { return cp437_; }

 private:
  void service_system(TerminalEvents& events) override;

  bool crash_restore_;
  bool cp437_ = true;
  bool taken_ = false;
};

}  // namespace vorla
