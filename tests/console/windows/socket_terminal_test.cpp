// The DOOR32 caller's socket as the console's terminal, on Windows (or wine):
// a loopback connection made in the test stands for the BBS's caller.
#include "console/windows/socket_terminal.h"

#include <gtest/gtest.h>
#include <winsock2.h>  // before windows.h, which it includes

#include <atomic>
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

  // Typed bytes come without the commands; IAC IP is the break, as the
  // Ctrl-C typed at its place.
  send(caller_, "a\xFF\xFF\xFF\xF4", 5, 0);
  std::string typed;
  while (typed.size() < 3) {
    ASSERT_EQ(t.wait(5000, true), WaitResult::Ready);
    uint8_t buf[16];
    while (const size_t n = t.read_input(buf, sizeof buf)) typed.append(buf, buf + n);
  }
  EXPECT_EQ(typed, "a\xFF\x03");
  t.release_terminal();
}

TEST_F(SocketTerminalTest, TheCallersCloseIsAHangUp) {
  WindowsSocketTerminal t(door_end_);
  ASSERT_TRUE(t.adopted());
  t.take_terminal();
  closesocket(caller_);
  caller_ = INVALID_SOCKET;
  EXPECT_EQ(t.wait(5000, true), WaitResult::Event);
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

// A caller that floods the door while the program reads nothing (it waits
// on a screen of its own): the door holds no more than the input cap, and
// the caller's close behind the flood is still seen.
TEST_F(SocketTerminalTest, AFloodIsHeldWithinTheInputCap) {
  WindowsSocketTerminal t(door_end_);
  ASSERT_TRUE(t.adopted());
  t.take_terminal();
  std::atomic<bool> sent{false};
  std::thread flood([this, &sent] {
    const std::string block(1 << 16, 'a');
    for (int i = 0; i < 160; ++i)  // 10 MB
      if (send(caller_, block.data(), static_cast<int>(block.size()), 0) <= 0) break;
    closesocket(caller_);
    sent = true;
  });
  // Pauses: the door reads on, the program takes nothing.
  while (!sent) t.wait(50, false);
  flood.join();
  caller_ = INVALID_SOCKET;
  // What the door holds when the flood is over: the cap, no more.
  std::string typed;
  uint8_t buf[4096];
  while (const size_t n = t.read_input(buf, sizeof buf)) typed.append(buf, buf + n);
  EXPECT_GT(typed.size(), 0u);
  EXPECT_LE(typed.size(), MAX_KEPT_INPUT);
  // What the socket still held comes after it, then the caller's close.
  for (;;) {
    while (const size_t n = t.read_input(buf, sizeof buf)) typed.append(buf, buf + n);
    const WaitResult r = t.wait(5000, true);
    if (r != WaitResult::Ready) {
      EXPECT_EQ(r, WaitResult::Event);
      EXPECT_EQ(t.take_events().end, EndReason::HangUp);
      break;
    }
  }
  t.release_terminal();
}

// A caller whose window is full: the write waits, and a break from the
// caller or the node window's close ends it at once, not after the stall.
class FullWindowTest : public LoopbackCallerTest {
 protected:
  // The screen written to a caller that reads nothing, with `meanwhile`
  // done as the write starts; how long the write took and what it told.
  TerminalEvents write_while(void (*meanwhile)(SOCKET caller), ULONGLONG& took) {
    WindowsSocketTerminal t(door_end_);
    EXPECT_TRUE(t.adopted());
    t.take_terminal();
    const int small = 4096;
    setsockopt(caller_, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&small), sizeof small);
    std::thread other(meanwhile, caller_);
    const std::string screen(8 << 20, '#');  // more than a loopback window holds
    const ULONGLONG start = GetTickCount64();
    EXPECT_TRUE(t.write_out(screen.data(), screen.size()));
    took = GetTickCount64() - start;
    const TerminalEvents e = t.take_events();
    Win32Console::ending_done();
    other.join();
    t.release_terminal();
    return e;
  }
};

TEST_F(FullWindowTest, ABreakFromTheCallerEndsTheWrite) {
  ULONGLONG took = 0;
  const TerminalEvents e = write_while([](SOCKET caller) { send(caller, "\xFF\xF4", 2, 0); }, took);
  EXPECT_LT(took, 1000u);
  EXPECT_TRUE(e.brk);
  EXPECT_TRUE(e.output_gone);
}

TEST_F(FullWindowTest, TheNodeWindowsCloseEndsTheWrite) {
  ULONGLONG took = 0;
  const TerminalEvents e =
      write_while([](SOCKET) { Win32Console::on_control(CTRL_CLOSE_EVENT); }, took);
  EXPECT_LT(took, 1000u);
  EXPECT_EQ(e.end, EndReason::HangUp);
  EXPECT_TRUE(e.output_gone);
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
