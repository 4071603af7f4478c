// The built program's command line: what a bad one, a bad drop file and
// the informational options give, and a run with a session directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/e2e_helpers.h"
#include "e2e/vterm_harness.h"
#include "images/images.h"
#include "support/temp_dir.h"

namespace vorla::e2e {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs the program with args in dir, standard input /dev/null, and
// collects what it writes; waits at most 15 s.
Outcome run(const std::vector<std::string>& args, const fs::path& dir) {
  std::vector<std::string> argv = {PtyProgram::built_program()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  int out[2], err[2];
  EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
  EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
  const std::string workdir = dir.string();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    if (chdir(workdir.c_str()) != 0) _exit(126);
    execv(cargv[0], cargv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  Outcome r;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open_fds = 2;
  while (open_fds > 0) {
    if (poll(fds, 2, 15000) <= 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].revents == 0) continue;
      char buf[4096];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
      } else {
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  close(out[0]);
  close(err[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  r.code = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return r;
}

class CommandLineE2e : public ::testing::Test {
 protected:
  void write(const char* name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  test::TempDir temp_{"vorla-cli"};
  const fs::path dir_ = temp_.path();
};

std::string drop_file(const char* comm, const char* emulation) {
  return std::string(comm) + "\r\n0\r\n38400\r\nA BBS\r\n1\r\nJo Example\r\nJox\r\n20\r\n45\r\n" +
         emulation + "\r\n1\r\n";
}

struct Case {
  const char* name;
  std::vector<std::string> args;
  int code;
  const char* out;  // a piece of standard output, or ""
  const char* err;  // a piece of standard error, or ""
};

TEST_F(CommandLineE2e, StartsThatGoNoFurther) {
  write("serial.sys", drop_file("1", "1"));
  write("ascii.sys", drop_file("0", "0"));
  write("door.sys", "COM1:\r\n38400\r\n8\r\n");
  fs::create_directory(dir_ / "folder");
  const std::vector<Case> table = {
      {"unknown option", {"--bogus"}, 64, "", "usage: vorla-apply"},
      {"stray argument", {"menu"}, 64, "", "usage: vorla-apply"},
      {"idle not a number", {"--idle", "soon"}, 64, "", "usage: vorla-apply"},
      {"telnet and door32", {"--telnet", "--door32", "x"}, 64, "", "usage: vorla-apply"},
      {"help", {"--help"}, 0, "--session-dir DIR", ""},
      {"version", {"--version"}, 0, "vorla-apply ", ""},
      {"missing drop file", {"--door32", "nothing.sys"}, 66, "", "nothing.sys"},
      {"drop file a folder", {"--door32", "folder"}, 66, "", "folder"},
      {"not a DOOR32.SYS", {"--door32", "door.sys"}, 65, "", "not a DOOR32.SYS"},
      {"serial line", {"--door32", "serial.sys"}, 65, "", "serial"},
      {"ASCII only", {"--door32", "ascii.sys"}, 0, "needs an ANSI terminal", ""},
      {"no such session parent", {"--session-dir", "missing"}, 73, "", "missing"},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    const Outcome r = run(c.args, dir_);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    if (c.code == 64) {
      EXPECT_EQ(r.out, "");
    }
  }
  // Nothing was made on the way.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"ascii.sys", "door.sys", "folder", "serial.sys"}));
}

// On a terminal, --session-dir puts the answers into a new directory.
TEST(SessionDirE2e, AnswersGoIntoANewDirectory) {
  PtyOptions o;
  o.argv = {PtyProgram::built_program(), "--session-dir", "."};
  PtyProgram p(o);
  open_writer_form(p);
  ASSERT_FALSE(HasFatalFailure());
  const Answer answers[] = {{"Jo", U"Jo", "Jo"}, {"JJ", U"JJ", "JJ"}};
  answer_fields(p, WRITER_FIELDS, answers, 0, std::size(answers));
  ASSERT_FALSE(HasFatalFailure());
  p.send("\x03");
  EXPECT_EQ(p.wait_exit().code, 255);
  const std::vector<std::string> made = files_in(p);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_TRUE(fs::is_directory(p.dir() / made[0])) << made[0];
  const auto file = read_file(p.dir() / made[0] / "VORLA-W.APP");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(escaped(*file), escaped(expected_file(std::span(WRITER_FIELDS).first(2), answers)));
}

}  // namespace
}  // namespace vorla::e2e
