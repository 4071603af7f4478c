// The DOOR32 caller's socket as the console's terminal, on Windows (or wine):
// a loopback connection made in the test stands for the BBS's caller.
#include "console/windows/socket_terminal.h"

#include <gtest/gtest.h>
#include <winsock2.h>  // before windows.h, which it includes

#include <string>
#include <thread>

#include "console/windows/loopback_caller.h"
#include "console/windows/win32_console.h"

namespace vorla {
namespace {

using SocketTerminalTest = LoopbackCallerTest;

TEST_F(SocketTerminalTest, TelnetOnTheSocketTheBbsNegotiated) {
  WindowsSocketTerminal t(door_end_);
  ASSERT_TRUE(t.adopted());
  EXPECT_TRUE(t.cp437_mode());
  t.take_terminal();
  ASSERT_TRUE(t.write_out("\x1b[0m\xDB\xFF", 6));
  // No negotiation of its own; 255 doubled.
  EXPECT_EQ(caller_reads(7), std::string("\x1b[0m\xDB\xFF\xFF"));

  // Typed bytes come without the commands; IAC IP is the break.
  send(caller_, "a\xFF\xFF\xFF\xF4", 5, 0);
  std::string typed;
  bool brk = false;
  while (typed.size() < 2 || !brk) {
    const WaitResult r = t.wait(5000, true);
    ASSERT_NE(r, WaitResult::Timeout);
    if (r == WaitResult::Event) brk = brk || t.take_events().brk;
    uint8_t buf[16];
    while (const size_t n = t.read_input(buf, sizeof buf)) typed.append(buf, buf + n);
  }
  EXPECT_EQ(typed, "a\xFF");
  t.release_terminal();
}

TEST_F(SocketTerminalTest, TheCallersCloseIsAHangUp) {
  WindowsSocketTerminal t(door_end_);
  ASSERT_TRUE(t.adopted());
  t.take_terminal();
  closesocket(caller_);
  caller_ = INVALID_SOCKET;
  EXPECT_EQ(t.wait(5000, false), WaitResult::Event);
  const TerminalEvents e = t.take_events();
  EXPECT_EQ(e.end, EndReason::HangUp);
  EXPECT_TRUE(e.output_gone);
  t.release_terminal();
}

TEST_F(SocketTerminalTest, TheNodeWindowClosingEndsTheDoorAsAHangUp) {
  WindowsSocketTerminal t(door_end_);
  ASSERT_TRUE(t.adopted());
  t.take_terminal();
  std::thread handler([] { Win32Console::on_control(CTRL_CLOSE_EVENT); });
  EXPECT_EQ(t.wait(-1, true), WaitResult::Event);
  EXPECT_EQ(t.take_events().end, EndReason::HangUp);
  Win32Console::ending_done();
  handler.join();
  t.release_terminal();
}

TEST(SocketTerminalAdoptTest, ANumberThatIsNoSocketIsRefused) {
  WSADATA wsa;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
  WindowsSocketTerminal t(12345);
  EXPECT_FALSE(t.adopted());
  WSACleanup();
}

}  // namespace
}  // namespace vorla
