// A BBS caller on the socket a Windows BBS hands a DOOR32 door (comm type
// 2): the BBS has negotiated telnet already, so the program sends no
// negotiation, takes the commands out of what comes in and doubles 255 in
// what goes out; the screen is raw CP437. Besides what the session sees,
// Ctrl-C in the node's console window is the Ctrl-Break, and that window's
// close, logoff and shutdown end the door as a hang-up.
#pragma once

#include <cstdint>

#include "console/session_terminal.h"
#include "console/windows/win32_socket.h"

namespace vorla {

namespace win32 {
// The socket comes before the session that uses it.
struct SocketHolder {
  Win32Socket socket_;
};
}  // namespace win32

class WindowsSocketTerminal final : private win32::SocketHolder, public SessionTerminal {
 public:
  // Takes over the socket handle the BBS passed (line 2 of DOOR32.SYS);
  // adopted() tells whether it is an open, connected socket.
  explicit WindowsSocketTerminal(uint64_t handle, TelnetLimits limits = {});
  bool adopted() const { return adopted_; }

  void take_terminal() override;
  void release_terminal() override;
  bool cp437_mode() const override { return true; }

 private:
  void service_system(TerminalEvents& events) override;

  bool adopted_ = false;
  bool taken_ = false;
};

}  // namespace vorla
