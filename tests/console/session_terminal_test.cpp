// A caller on a socket as the console's terminal, over a scripted socket
// with virtual time: what the system asks for and what the session sees
// become the program's events, and a caller that is gone gets nothing more.
#include "console/session_terminal.h"

#include <gtest/gtest.h>

#include <string>

#include "support/scripted_socket.h"

namespace vorla {
namespace {

using test::ScriptedSocket;

// What a system adds: a break or an end asked for from outside the stream
// (a signal, the node window), told when the terminal looks.
class TestTerminal final : public SessionTerminal {
 public:
  explicit TestTerminal(ScriptedSocket& sock)
      : SessionTerminal(sock, TelnetProtocol::Mode::Passive, TelnetLimits{}) {}
  void take_terminal() override { session_.start(0); }
  void release_terminal() override {}
  bool cp437_mode() const override { return true; }

  bool system_break = false;
  bool system_end = false;

 private:
  void service_system(TerminalEvents& events) override {
    if (system_break) events.brk = true;
    if (system_end) events.end_with(EndReason::Terminate, 143);
    system_break = system_end = false;
  }
};

TEST(SessionTerminal, WaitTellsKeysThenTheTimeThenTheCallersEnd) {
  ScriptedSocket sock;
  TestTerminal t(sock);
  t.take_terminal();
  EXPECT_EQ(t.wait(500, true), WaitResult::Timeout);
  EXPECT_EQ(sock.now, 1500u) << "the deadline is the socket's clock";

  sock.incoming = "ab";
  sock.fin = true;
  ASSERT_EQ(t.wait(500, true), WaitResult::Ready);
  uint8_t buf[8];
  ASSERT_EQ(t.read_input(buf, sizeof buf), 2u);
  EXPECT_EQ(std::string(buf, buf + 2), "ab");
  ASSERT_EQ(t.wait(-1, true), WaitResult::Event);
  const TerminalEvents e = t.take_events();
  EXPECT_EQ(e.end, EndReason::HangUp);
  EXPECT_TRUE(e.output_gone);
  EXPECT_FALSE(t.write_out("x", 1)) << "nothing goes to a caller that is gone";
  EXPECT_EQ(sock.written, "");
}

TEST(SessionTerminal, WhatTheSystemAsksForEndsAWait) {
  struct Case {
    const char* name;
    bool brk;
    EndReason end;
  };
  const Case cases[] = {{"a break", true, EndReason::None},
                        {"an end", false, EndReason::Terminate}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSocket sock;
    TestTerminal t(sock);
    t.take_terminal();
    t.system_break = c.brk;
    t.system_end = c.end != EndReason::None;
    sock.woken = true;  // the system's wake
    EXPECT_EQ(t.wait(-1, true), WaitResult::Event);
    const TerminalEvents e = t.take_events();
    EXPECT_EQ(e.brk, c.brk);
    EXPECT_EQ(e.end, c.end);
    EXPECT_FALSE(e.output_gone);
    EXPECT_TRUE(t.write_out("x", 1));
    EXPECT_EQ(sock.written, "x");
  }
}

TEST(SessionTerminal, AWriteTheCallerTakesNothingOf) {
  {
    SCOPED_TRACE("the system asks to end meanwhile: the rest is dropped");
    ScriptedSocket sock;
    TestTerminal t(sock);
    t.take_terminal();
    sock.window = 3;
    t.system_end = true;
    sock.woken = true;
    EXPECT_TRUE(t.write_out("abcdef", 6));
    const TerminalEvents e = t.take_events();
    EXPECT_EQ(e.end, EndReason::Terminate);
    EXPECT_EQ(e.end_status, 143);
    EXPECT_TRUE(e.output_gone);
    sock.window = 100;
    EXPECT_FALSE(t.write_out("g", 1));
    EXPECT_EQ(sock.written, "abc");
  }
  {
    SCOPED_TRACE("the caller is gone: a hang-up");
    ScriptedSocket sock;
    TestTerminal t(sock);
    t.take_terminal();
    sock.reset = true;
    EXPECT_FALSE(t.write_out("abc", 3));
    const TerminalEvents e = t.take_events();
    EXPECT_EQ(e.end, EndReason::HangUp);
    EXPECT_TRUE(e.output_gone);
  }
  {
    SCOPED_TRACE("no progress for the stall time: a hang-up");
    ScriptedSocket sock;
    TestTerminal t(sock);
    t.take_terminal();
    sock.window = 0;
    EXPECT_FALSE(t.write_out("abc", 3));
    EXPECT_GE(sock.now, 1000u + STALLED_WRITE_MS);
    EXPECT_EQ(t.take_events().end, EndReason::HangUp);
  }
}

}  // namespace
}  // namespace vorla
