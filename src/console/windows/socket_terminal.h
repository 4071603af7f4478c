// A BBS caller on the socket a Windows BBS hands a DOOR32 door (comm type
// 2): the BBS has negotiated telnet already, so the program sends no
// negotiation, takes the commands out of what comes in and doubles 255 in
// what goes out; the screen is raw CP437. The caller's close or reset, or
// output that makes no progress for the stall time, is a hang-up; IAC IP
// and IAC BRK, and Ctrl-C in the node's console window, are the Ctrl-Break;
// that window's close, logoff and shutdown end the door as a hang-up.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/byte_terminal.h"
#include "console/telnet_session.h"
#include "console/windows/win32_socket.h"

namespace vorla {

class WindowsSocketTerminal final : public ByteTerminal {
 public:
  // Takes over the socket handle the BBS passed (line 2 of DOOR32.SYS);
  // adopted() tells whether it is an open, connected socket.
  explicit WindowsSocketTerminal(uint64_t handle, TelnetLimits limits = {});
  bool adopted() const { return adopted_; }

  void take_terminal() override;
  void release_terminal() override;
  bool cp437_mode() const override { return true; }
  uint64_t esc_alone_ms() const override { return SOCKET_ESC_ALONE_MS; }
  TermSize size() override { return session_.size(); }
  bool write_out(const char* data, size_t n) override;
  WaitResult wait(int timeout_ms, bool for_input) override;
  size_t read_input(uint8_t* buf, size_t cap) override;
  TerminalEvents take_events() override;

  // Sends bytes as they are, encoded for telnet (the program's one line
  // before it ends, where no screen is drawn).
  bool send(const char* data, size_t n);

 private:
  // Turns what the node window and the session saw into events; true if
  // the program has to end or break (what a write in progress stops for).
  bool service();
  // The caller is gone: a hang-up, and nothing more is written.
  void lost();

  Win32Socket socket_;
  TelnetSession session_;
  bool adopted_ = false;
  bool taken_ = false;
  bool output_gone_ = false;
  TerminalEvents events_{};
};

}  // namespace vorla
