// A socket that no caller is on: inetd run with "wait" instead of "nowait",
// or a systemd socket unit without Accept=yes, hands the program the
// listening socket itself. That is a mistake in the set-up, told at once on
// standard error, not a caller who hung up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/run_once.h"

namespace vorla::e2e {
namespace {

namespace fs = std::filesystem;

// A loopback TCP socket as a wrong set-up hands it over: listening, or made
// and never connected.
int no_caller_socket(bool listening) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || !listening) return fd;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0)
    return -1;
  return fd;
}

TEST(UnconnectedSocketE2e, ASocketWithNoCallerIsRefused) {
  std::string templ = (fs::temp_directory_path() / "vorla-listen-XXXXXX").string();
  ASSERT_NE(mkdtemp(templ.data()), nullptr);
  const fs::path dir = templ;
  std::ofstream(dir / "door32.sys", std::ios::binary)
      << "2\r\n5\r\n38400\r\nA BBS\r\n1\r\nJo Example\r\nJox\r\n20\r\n45\r\n1\r\n1\r\n";

  struct Case {
    const char* name;
    bool listening;
    std::vector<std::string> args;
    int code;
    const char* err;
  };
  const std::vector<Case> table = {
      {"listening, --telnet", true, {"--telnet"}, 64, "not a connected socket"},
      {"listening, door32 telnet handle",
       true,
       {"--door32", "door32.sys"},
       65,
       "not an open, connected socket"},
      {"never connected, --telnet", false, {"--telnet"}, 64, "not a connected socket"},
      {"never connected, door32 telnet handle",
       false,
       {"--door32", "door32.sys"},
       65,
       "not an open, connected socket"},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    const int sock = no_caller_socket(c.listening);
    ASSERT_GE(sock, 0);
    // The socket as standard input and output (as inetd and systemd hand it
    // over) and as descriptor 5, for the drop file.
    const RunOutcome r = run_once(RunOnce{.args = c.args,
                                          .dir = dir,
                                          .input_fd = sock,
                                          .output_fd = sock,
                                          .extra_fd = sock,
                                          .timeout_ms = 10000});
    close(sock);
    EXPECT_FALSE(r.timed_out) << "it took the socket for a caller";
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vorla::e2e
