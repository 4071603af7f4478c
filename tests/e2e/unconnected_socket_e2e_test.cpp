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

#include "e2e/vterm_harness.h"

namespace vorla::e2e {
namespace {

namespace fs = std::filesystem;

int listening_socket() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(fd, 4) != 0)
    return -1;
  return fd;
}

struct Outcome {
  int code = -1;
  std::string err;
};

// Runs the program in dir with the listening socket as standard input and
// output (as inetd and systemd hand it over) and as descriptor 5 (for a
// drop file to name); gives up after 10 s.
Outcome run_on_listener(const std::vector<std::string>& args, const fs::path& dir, int listener) {
  std::vector<std::string> argv = {PtyProgram::built_program()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  int err[2];
  EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
  const std::string workdir = dir.string();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(err[1], STDERR_FILENO);  // first: the pipe's end may be descriptor 5
    dup2(listener, STDIN_FILENO);
    dup2(listener, STDOUT_FILENO);
    dup2(listener, 5);
    if (chdir(workdir.c_str()) != 0) _exit(126);
    execv(cargv[0], cargv.data());
    _exit(127);
  }
  close(err[1]);
  Outcome r;
  pollfd pfd = {err[0], POLLIN, 0};
  bool ended = false;  // standard error closed: the program is ending
  while (poll(&pfd, 1, 10000) > 0) {
    char buf[4096];
    const ssize_t n = read(err[0], buf, sizeof buf);
    if (n <= 0) {
      ended = true;
      break;
    }
    r.err.append(buf, static_cast<size_t>(n));
  }
  close(err[0]);
  int st = 0;
  if (!ended) {
    kill(pid, SIGKILL);  // still running: it took the listener for a caller
    waitpid(pid, &st, 0);
    return r;
  }
  waitpid(pid, &st, 0);
  r.code = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return r;
}

TEST(UnconnectedSocketE2e, AListeningSocketIsNoCaller) {
  std::string templ = (fs::temp_directory_path() / "vorla-listen-XXXXXX").string();
  ASSERT_NE(mkdtemp(templ.data()), nullptr);
  const fs::path dir = templ;
  std::ofstream(dir / "door32.sys", std::ios::binary)
      << "2\r\n5\r\n38400\r\nA BBS\r\n1\r\nJo Example\r\nJox\r\n20\r\n45\r\n1\r\n1\r\n";
  const int listener = listening_socket();
  ASSERT_GE(listener, 0);

  struct Case {
    const char* name;
    std::vector<std::string> args;
    int code;
    const char* err;
  };
  const std::vector<Case> table = {
      {"telnet", {"--telnet"}, 64, "not a connected socket"},
      {"door32 telnet handle", {"--door32", "door32.sys"}, 65, "not an open, connected socket"},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    const Outcome r = run_on_listener(c.args, dir, listener);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  close(listener);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vorla::e2e
