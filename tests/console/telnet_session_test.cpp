// The telnet session over a scripted socket with virtual time: what a
// hostile or careless caller does to the order of keys, breaks and the end,
// and to the memory and time one copy of the program may spend on it.
#include "console/telnet_session.h"

#include <gtest/gtest.h>

#include <string>

#include "support/scripted_socket.h"

namespace vorla {
namespace {

using namespace telnet;
using test::ScriptedSocket;

std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}

std::string keys(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

// Takes keys as the console does (a wait for input, then a byte) until the
// session says something else; what it says then.
TelnetSession::Wait take_keys(TelnetSession& s, std::string& typed) {
  for (;;) {
    const TelnetSession::Wait w = s.wait(-1, true);
    if (w != TelnetSession::Wait::Data) return w;
    uint8_t buf[64];
    while (const size_t n = s.take_bytes(buf, sizeof buf)) typed.append(buf, buf + n);
  }
}

// The end of the stream comes after every byte before it, however the
// stream is cut: a form of exactly one read then FIN was lost once.
TEST(TelnetSession, TheEndComesAfterEveryByteBeforeIt) {
  for (const size_t total : {4095u, 4096u, 4097u, 8192u, 20000u}) {
    for (const size_t read_size : {4096u, 1u, 1000u, 65536u}) {
      SCOPED_TRACE(std::to_string(total) + " bytes read " + std::to_string(read_size) +
                   " at a time");
      ScriptedSocket sock;
      sock.incoming = keys(total);
      sock.fin = true;
      sock.read_size = read_size;
      TelnetSession s(sock, TelnetProtocol::Mode::Passive);
      std::string typed;
      EXPECT_EQ(take_keys(s, typed), TelnetSession::Wait::Gone);
      EXPECT_EQ(typed, keys(total));
      EXPECT_TRUE(s.gone());
    }
  }
}

// A telnet break is the Ctrl-C typed at its place: after the keys before
// it in the same read, before those after it (the key decoder makes it the
// break there, as it does with the byte 3 itself).
TEST(TelnetSession, ABreakKeepsItsPlaceAmongTheKeys) {
  struct Case {
    const char* name;
    std::string stream;
    std::string typed;
  };
  const Case table[] = {
      {"IAC IP after a form", keys(300) + bytes({IAC, IP}), keys(300) + "\x03"},
      {"IAC BRK between keys", "ab" + bytes({IAC, BRK}) + "cd",
       "ab\x03"
       "cd"},
      {"two breaks", "x" + bytes({IAC, IP}) + "y" + bytes({IAC, IP}), "x\x03y\x03"},
      {"a doubled 255 is no break", bytes({'a', IAC, IAC, IP}), bytes({'a', 255, IP})},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    ScriptedSocket sock;
    sock.incoming = c.stream;
    TelnetSession s(sock, TelnetProtocol::Mode::Passive);
    std::string typed;
    uint8_t b;
    while (s.wait(0, true) == TelnetSession::Wait::Data && s.take_bytes(&b, 1) == 1)
      typed += static_cast<char>(b);
    EXPECT_EQ(typed, c.typed);
    EXPECT_FALSE(s.take_break()) << "a break out of its place";
  }
}

// Over the cap keys are lost, never a break or the end: a break behind a
// flood acts at once (its place in the stream went with the lost keys).
TEST(TelnetSession, TheInputCapDropsKeysNeverABreakOrTheEnd) {
  struct Case {
    const char* name;
    std::string after_flood;
    bool fin;
    TelnetSession::Wait told;  // what a wait says before any key is taken
  };
  const Case table[] = {
      {"the byte 3", "\x03", false, TelnetSession::Wait::Woken},
      {"IAC IP", bytes({IAC, IP}), false, TelnetSession::Wait::Woken},
      {"the end", "", true, TelnetSession::Wait::Data},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    ScriptedSocket sock;
    sock.incoming = keys(1000) + c.after_flood;
    sock.fin = c.fin;
    TelnetSession s(sock, TelnetProtocol::Mode::Passive, TelnetLimits{.input = 100});
    EXPECT_EQ(s.wait(-1, true), c.told);
    EXPECT_LE(s.held_input(), 100u);
    if (c.told == TelnetSession::Wait::Woken) {
      EXPECT_TRUE(s.take_break());
    } else {
      std::string typed;
      EXPECT_EQ(take_keys(s, typed), TelnetSession::Wait::Gone);
      EXPECT_EQ(typed, keys(100));
    }
  }
}

// A caller that asks and asks and reads none of the answers: the replies
// held stay under their cap, and the caller is let go after the stall time.
TEST(TelnetSession, RepliesAreBoundedAndAStalledCallerIsLetGo) {
  ScriptedSocket sock;
  sock.window = 0;
  std::string toggles;
  for (int i = 0; i < 2000; ++i) toggles += bytes({IAC, DO, OPT_ECHO, IAC, DONT, OPT_ECHO});
  for (int i = 0; i < 50; ++i) sock.later.push_back(toggles);
  TelnetSession s(sock, TelnetProtocol::Mode::Negotiate,
                  TelnetLimits{.input = 100, .replies = 256, .stall_ms = 5000});
  s.start(0);
  const uint64_t started = sock.now;
  EXPECT_EQ(s.wait(-1, true), TelnetSession::Wait::Gone);
  EXPECT_LE(s.held_replies(), 256u);
  EXPECT_TRUE(sock.later.empty()) << "it stopped reading";
  EXPECT_GE(sock.now - started, 5000u);
  EXPECT_LT(sock.now - started, 6000u);
  EXPECT_EQ(s.send("x", 1), TelnetSession::Written::Gone);
}

// A caller whose window stays shut: the write waits, reading meanwhile; a
// break or the wake ends it at once, else the stall time lets the caller go.
TEST(TelnetSession, AWriteToAShutWindow) {
  struct Case {
    const char* name;
    std::string sent_meanwhile;
    bool wake;
    bool stop_on_wake;
    TelnetSession::Written result;
    bool brk;
    uint64_t at_most_ms;
  };
  const Case table[] = {
      {"IAC IP behind keys", "typed" + bytes({IAC, IP}), false, true, TelnetSession::Written::Woken,
       true, 0},
      {"Ctrl-C", "\x03", false, true, TelnetSession::Written::Woken, true, 0},
      {"the wake (a signal, the node window)", "", true, true, TelnetSession::Written::Woken, false,
       0},
      {"a wake that asks for nothing", "", true, false, TelnetSession::Written::Gone, false, 5000},
      {"keys only", "typed", false, true, TelnetSession::Written::Gone, false, 5000},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    ScriptedSocket sock;
    sock.window = 10;
    if (!c.sent_meanwhile.empty()) sock.later.push_back(c.sent_meanwhile);
    sock.woken = c.wake;
    TelnetSession s(sock, TelnetProtocol::Mode::Passive, TelnetLimits{.stall_ms = 5000});
    s.on_wake([&c] { return c.stop_on_wake; });
    const uint64_t started = sock.now;
    const std::string screen(2000, '#');
    EXPECT_EQ(s.send(screen.data(), screen.size()), c.result);
    EXPECT_LE(sock.now - started, c.at_most_ms);
    EXPECT_EQ(s.take_break(), c.brk);
    EXPECT_EQ(sock.written, screen.substr(0, 10));
  }
}

// Replies wait for room and go out whole, after output in progress, never
// inside it.
TEST(TelnetSession, RepliesWaitForRoomAndGoOutWhole) {
  ScriptedSocket sock;
  sock.window = 4;
  sock.incoming = bytes({IAC, DO, 99});
  TelnetSession s(sock, TelnetProtocol::Mode::Negotiate);
  EXPECT_EQ(s.wait(0, true), TelnetSession::Wait::Timeout);
  EXPECT_EQ(sock.written, bytes({IAC, WONT, 99}));
  sock.window = 100;
  sock.written.clear();
  EXPECT_EQ(s.send("a\xFF", 2), TelnetSession::Written::All);
  EXPECT_EQ(sock.written, bytes({'a', IAC, IAC}));
}

TEST(TelnetSession, APeerThatIsGoneEndsAtOnce) {
  ScriptedSocket sock;
  sock.reset = true;
  sock.incoming = "unread keys";
  TelnetSession s(sock, TelnetProtocol::Mode::Passive);
  EXPECT_EQ(s.send("x", 1), TelnetSession::Written::Gone);
  EXPECT_TRUE(s.gone());
  EXPECT_EQ(s.wait(-1, true), TelnetSession::Wait::Gone);
}

}  // namespace
}  // namespace vorla
