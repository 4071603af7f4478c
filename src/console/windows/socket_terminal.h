// A BBS caller on the socket a Windows BBS hands a DOOR32 door (comm type
// 2): the BBS has negotiated telnet already, so the program sends no
// negotiation, takes the commands out of what comes in and doubles 255 in
// what goes out; the screen is raw CP437. The caller's close or reset, or
// output that makes no progress for 60 s, is a hang-up; IAC IP and IAC BRK
// are the Ctrl-Break.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "console/byte_terminal.h"
#include "console/telnet_protocol.h"
#include "console/windows/win32_socket.h"

namespace vorla {

class WindowsSocketTerminal final : public ByteTerminal {
 public:
  // Takes over the socket handle the BBS passed (line 2 of DOOR32.SYS);
  // adopted() tells whether it is an open, connected socket.
  explicit WindowsSocketTerminal(uint64_t handle, int stalled_write_ms = 60000);
  bool adopted() const { return adopted_; }

  void take_terminal() override;
  void release_terminal() override;
  bool cp437_mode() const override { return true; }
  uint64_t esc_alone_ms() const override { return 250; }  // a sequence may come in pieces
  TermSize size() override { return protocol_.window_size(); }
  bool write_out(const char* data, size_t n) override;
  WaitResult wait(int timeout_ms, bool for_input) override;
  size_t read_input(uint8_t* buf, size_t cap) override;
  TerminalEvents take_events() override;

  // Sends bytes as they are, encoded for telnet (the program's one line
  // before it ends, where no screen is drawn).
  bool send(const char* data, size_t n);

 private:
  // Reads what the socket has now into the typed bytes and the events.
  void read_now();
  void lose();

  Win32Socket socket_;
  TelnetProtocol protocol_{TelnetProtocol::Mode::Passive};
  bool adopted_ = false;
  bool taken_ = false;
  bool gone_ = false;
  std::deque<uint8_t> typed_;
  TerminalEvents events_{};
};

}  // namespace vorla
