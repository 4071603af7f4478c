// The test client itself, against a server played by hand over a socket
// pair: it answers the negotiation as set up, shows text with commands
// removed, and doubles 255 in keys.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "e2e/telnet_client.h"

namespace vorla::e2e {
namespace {

// Builds a byte string from ints, so telnet bytes such as 255 can be listed without escapes.
std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}

class Pair {
 public:
  // sv[0] plays the server by hand with plain reads and writes; sv[1] goes to the client, which
  // makes it nonblocking.
  explicit Pair(TelnetClientOptions o) {
    int sv[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    server_ = sv[0];
    client = std::make_unique<TelnetClient>(sv[1], std::move(o));
  }
  ~Pair() { close(server_); }
  void server_sends(const std::string& s) {
    ASSERT_EQ(write(server_, s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
  // What the client sent, after it has read everything the server sent.
  std::string server_reads() {
    // pump makes the client parse what the server wrote and write its answers first, so the
    // zero-timeout poll loop below collects all of them.
    client->pump();
    std::string got;
    char buf[4096];
    pollfd p{server_, POLLIN, 0};
    while (poll(&p, 1, 0) > 0) {
      const ssize_t n = read(server_, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
  std::unique_ptr<TelnetClient> client;

 private:
  int server_ = -1;
};

TEST(TelnetClientSelftest, AnswersAsSetUp) {
  TelnetClientOptions o;
  o.terminal_type = "ansi-bbs";
  o.cols = 80;
  o.rows = 255;
  Pair pair(o);
  // WILL ECHO, DO NAWS, DO TTYPE and DO 39 must yield, in order: DO ECHO; WILL NAWS and then the
  // size, with rows 255 doubled; WILL TTYPE; and WONT 39.
  pair.server_sends(bytes({255, 251, 1, 255, 253, 31, 255, 253, 24, 255, 253, 39}));
  EXPECT_EQ(pair.server_reads(), bytes({255, 253, 1,   255, 251, 31,  255, 250, 31,  0,   80,
                                        0,   255, 255, 255, 240, 255, 251, 24,  255, 252, 39}));
  pair.server_sends(bytes({255, 250, 24, 1, 255, 240}));
  EXPECT_EQ(pair.server_reads(), bytes({255, 250, 24, 0}) + "ansi-bbs" + bytes({255, 240}));
  EXPECT_EQ(pair.client->type_requests(), 1);
  // Asked again: not answered again.
  pair.server_sends(bytes({255, 253, 31}));
  EXPECT_EQ(pair.server_reads(), "");
}

TEST(TelnetClientSelftest, RefusesTheTypeWhenToldTo) {
  TelnetClientOptions o;
  o.terminal_type.reset();
  o.naws = false;
  Pair pair(o);
  pair.server_sends(bytes({255, 253, 24, 255, 253, 31}));
  EXPECT_EQ(pair.server_reads(), bytes({255, 252, 24, 255, 252, 31}));
}

TEST(TelnetClientSelftest, ShowsTextWithoutCommandsAndDoublesKeys) {
  Pair pair(TelnetClientOptions{});
  // 255 241 is a two-byte command, and the SB 5 ... SE block is an ignored subnegotiation, so only
  // the text around them is shown.
  pair.server_sends("ab" + bytes({255, 241, 255, 250, 5, 1, 255, 240}) + "cd");
  pair.server_reads();
  EXPECT_EQ(pair.client->output(), "abcd");
  EXPECT_EQ(pair.client->row_text(1).substr(0, 4), "abcd");
  pair.client->send(bytes({'x', 255}));
  pair.client->interrupt();
  // The typed 255 comes out doubled, followed by IAC IP as it is.
  EXPECT_EQ(pair.server_reads(), bytes({'x', 255, 255, 255, 244}));
}

}  // namespace
}  // namespace vorla::e2e
