/*
 * Tests a telnet session running over the POSIX link. The fixture holds one end of a Unix socket
 * pair as the client and gives the other end to a TelnetLink, used for both reading and writing.
 * Each test wraps that link in a TelnetSession in Negotiate or Passive mode. It then checks what
 * the session decides (CP437, window size), what it puts on the wire, and how wait, take_bytes and
 * send report input, breaks, resizes, stalls and hang-up. Several tests queue the client's answers
 * before start(), so the negotiation finds them already waiting.
 */
#include "console/posix/telnet_link.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "console/telnet_session.h"

namespace vorla {
namespace {

using namespace telnet;

// Each int becomes one char, so 255 gives the byte 0xFF; telnet constants and plain characters can
// be mixed in one list.
std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}

// A session over the POSIX link on one end of a socket pair; the test is
// the client on the other.
class TelnetLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int sv[2];
    // A stream socket pair is a two-way channel inside the process, so the test plays the client
    // with no network.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    ours_ = sv[0];
    client_ = sv[1];
  }
  void TearDown() override {
    // Only descriptors still open are closed; a test that closes client_ itself sets it to -1 so
    // it is not closed twice.
    if (ours_ >= 0) close(ours_);
    if (client_ >= 0) close(client_);
  }
  void client_sends(const std::string& s) {
    ASSERT_EQ(write(client_, s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
  std::string client_reads() {
    std::string got;
    char buf[4096];
    // The poll timeout is zero, so this returns only what is already queued, and an empty string
    // when the link sent nothing.
    pollfd p{client_, POLLIN, 0};
    while (poll(&p, 1, 0) > 0) {
      const ssize_t n = read(client_, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
  std::string take_all(TelnetSession& link) {
    std::string s;
    uint8_t buf[64];
    while (const size_t n = link.take_bytes(buf, sizeof buf)) s.append(buf, buf + n);
    return s;
  }
  int ours_ = -1;
  int client_ = -1;
};

TEST(TelnetTypeCp437, TheTermListInAnyCase) {
  struct Case {
    const char* type;
    bool cp437;
  };
  // Matching ignores case and an empty type counts as CP437. "ansi-x" being false while "ansi" is
  // true shows that a matching prefix is not enough.
  const Case table[] = {
      {"ansi-bbs", true},
      {"ANSI-BBS", true},
      {"ANSI", true},
      {"ansi", true},
      {"SyncTERM", true},
      {"PCANSI-25", true},
      {"cons25", true},
      {"PC3", true},
      {"", true},
      {"xterm-256color", false},
      {"XTERM-256COLOR", false},
      {"VT100", false},
      {"ansi-x", false},
      {"linux", false},
  };
  for (const Case& c : table) EXPECT_EQ(telnet_type_wants_cp437(c.type), c.cp437) << c.type;
}

TEST_F(TelnetLinkTest, StartNegotiatesAndStopsWaitingOnceTypeAndSizeAreIn) {
  // The client's answers are there before the link looks.
  client_sends(
      bytes({IAC, WILL, OPT_TTYPE, IAC, WILL,      OPT_NAWS, IAC, SB,  OPT_NAWS, 0,   100, 0, 30,
             IAC, SE,   IAC,       SB,  OPT_TTYPE, TTYPE_IS, 'A', 'N', 'S',      'I', IAC, SE}) +
      "k");
  TelnetLink port(ours_, ours_);
  TelnetSession link(port, TelnetProtocol::Mode::Negotiate);
  const auto start = std::chrono::steady_clock::now();
  // 60 s is only the bound: both answers are already queued, so start must return well before it,
  // as the next line checks.
  link.start(60'000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_TRUE(link.cp437());
  EXPECT_EQ(link.size().cols, 100);
  EXPECT_EQ(link.size().rows, 30);
  const std::string sent = client_reads();
  // rfind with position 0 tests that the sent bytes begin with the protocol's own start sequence.
  EXPECT_EQ(sent.rfind(TelnetProtocol(TelnetProtocol::Mode::Negotiate).start(), 0), 0u);
  EXPECT_NE(sent.find(bytes({IAC, SB, OPT_TTYPE, TTYPE_SEND, IAC, SE})), std::string::npos);
  // A key typed during the negotiation is kept.
  EXPECT_EQ(link.wait(0, true), TelnetSession::Wait::Data);
  EXPECT_EQ(take_all(link), "k");
}

TEST_F(TelnetLinkTest, TypeDecidesTheCharacters) {
  client_sends(bytes({IAC, WILL, OPT_TTYPE, IAC, WONT, OPT_NAWS, IAC, SB, OPT_TTYPE, TTYPE_IS}) +
               "xterm-256color" + bytes({IAC, SE}));
  TelnetLink port(ours_, ours_);
  TelnetSession link(port, TelnetProtocol::Mode::Negotiate);
  link.start(60'000);
  EXPECT_FALSE(link.cp437());
  // The client refused NAWS, so the size stays at 80x25.
  EXPECT_EQ(link.size().cols, 80);
  EXPECT_EQ(link.size().rows, 25);
}

TEST_F(TelnetLinkTest, SilentClientGetsCp437AfterTheWait) {
  TelnetLink port(ours_, ours_);
  TelnetSession link(port, TelnetProtocol::Mode::Negotiate);
  // A 30 ms wait with no answer ends the negotiation without marking the session gone.
  link.start(30);
  EXPECT_TRUE(link.cp437());
  EXPECT_FALSE(link.gone());
}

TEST_F(TelnetLinkTest, PassiveSendsNothingAndLeavesTheSocketFlags) {
  const int flags = fcntl(ours_, F_GETFL);
  TelnetLink port(ours_, ours_);
  TelnetSession link(port, TelnetProtocol::Mode::Passive);
  link.start(60'000);
  EXPECT_TRUE(link.cp437());
  EXPECT_EQ(client_reads(), "");
  EXPECT_EQ(fcntl(ours_, F_GETFL), flags) << "a BBS's socket keeps its flags";
}

TEST_F(TelnetLinkTest, InputCommandsBreaksAndEnd) {
  TelnetLink port(ours_, ours_);
  TelnetSession link(port, TelnetProtocol::Mode::Passive);
  // Commands alone are no input.
  client_sends(bytes({IAC, NOP, IAC, WILL, 39}));
  // Only telnet commands arrived, so there is no data and the 20 ms wait times out.
  EXPECT_EQ(link.wait(20, true), TelnetSession::Wait::Timeout);
  // IAC IAC is one escaped 0xFF byte, and CR NUL arrives as a bare CR, giving 'a', 255, '\r'.
  client_sends(bytes({'a', IAC, IAC, '\r', 0}));
  EXPECT_EQ(link.wait(-1, true), TelnetSession::Wait::Data);
  EXPECT_EQ(take_all(link), bytes({'a', 255, '\r'}));
  // A telnet break is the Ctrl-C typed at its place.
  client_sends(bytes({IAC, IP}));
  EXPECT_EQ(link.wait(-1, true), TelnetSession::Wait::Data);
  EXPECT_EQ(take_all(link), "\x03");
  client_sends(bytes({IAC, SB, OPT_NAWS, 0, 90, 0, 40, IAC, SE}));
  // With for_input false, a window-size subnegotiation ends the wait as Woken, and take_resize
  // reports it.
  EXPECT_EQ(link.wait(-1, false), TelnetSession::Wait::Woken);
  EXPECT_TRUE(link.take_resize());
  EXPECT_EQ(link.size().cols, 90);
  close(client_);
  client_ = -1;
  // Closing the client's end turns the next wait into Gone; a send after that also reports Gone.
  EXPECT_EQ(link.wait(-1, true), TelnetSession::Wait::Gone);
  EXPECT_TRUE(link.gone());
  EXPECT_EQ(link.send("x", 1), TelnetSession::Written::Gone);
}

TEST_F(TelnetLinkTest, OutputIsEncoded) {
  TelnetLink port(ours_, ours_);
  TelnetSession link(port, TelnetProtocol::Mode::Passive);
  EXPECT_EQ(link.send("a\xFF"
                      "b",
                      3),
            TelnetSession::Written::All);
  // An 0xFF in the output is doubled on the wire.
  EXPECT_EQ(client_reads(), bytes({'a', 255, 255, 'b'}));
}

// A client that takes no output is let go after the stall time, even
// while it keeps sending.
TEST_F(TelnetLinkTest, WriteWithoutProgressIsAHangUp) {
  const int small = 4096;
  // Small buffers make the 1 MiB send fill them at once, so the 200 ms stall limit is reached
  // quickly.
  setsockopt(ours_, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(client_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  TelnetLink port(ours_, ours_);
  TelnetSession link(port, TelnetProtocol::Mode::Passive, TelnetLimits{.stall_ms = 200});
  client_sends("typing while not reading");
  const std::string lots(1 << 20, 'x');
  EXPECT_EQ(link.send(lots.data(), lots.size()), TelnetSession::Written::Gone);
  EXPECT_TRUE(link.gone());
  // What it typed meanwhile was read.
  EXPECT_EQ(take_all(link), "typing while not reading");
}

TEST_F(TelnetLinkTest, WakeFdCutsAWaitShort) {
  int pipefd[2];
  ASSERT_EQ(pipe(pipefd), 0);
  TelnetLink port(ours_, ours_);
  TelnetSession link(port, TelnetProtocol::Mode::Passive);
  // The pipe is written before wake_on, so the wait returns Woken at once despite the -1 timeout.
  ASSERT_EQ(write(pipefd[1], "!", 1), 1);
  port.wake_on(pipefd[0]);
  EXPECT_EQ(link.wait(-1, true), TelnetSession::Wait::Woken);
  close(pipefd[0]);
  close(pipefd[1]);
}

}  // namespace
}  // namespace vorla
