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
#include "e2e/run_once.h"
#include "e2e/vterm_harness.h"
#include "images/images.h"
#include "support/temp_dir.h"

namespace vorla::e2e {
namespace {

namespace fs = std::filesystem;

// Runs the program with args in dir, standard input /dev/null.
RunOutcome run(const std::vector<std::string>& args, const fs::path& dir) {
  // Only args and dir are set by designated initializers; every other field keeps RunOnce's
  // default.
  return run_once(RunOnce{.args = args, .dir = dir});
}

// Each test gets a fresh temporary directory. dir_ reads temp_ while being initialised, and
// members initialise in declaration order, so temp_ must stay declared before it.
class CommandLineE2e : public ::testing::Test {
 protected:
  // Binary mode keeps the CR LF line ends exactly as given.
  void write(const char* name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  test::TempDir temp_{"vorla-cli"};
  const fs::path dir_ = temp_.path();
};

// Builds an eleven-line drop file with CR LF endings, in which only the first line (comm) and the
// tenth (emulation) vary. The cases use comm 1 with emulation 1 for a serial line, and 0 with 0
// for ASCII only.
std::string drop_file(const char* comm, const char* emulation) {
  return std::string(comm) + "\r\n0\r\n38400\r\nA BBS\r\n1\r\nJo Example\r\nJox\r\n20\r\n45\r\n" +
         emulation + "\r\n1\r\n";
}

struct Case {
  const char* name;
  std::vector<std::string> args;
  int code;
  const char* out;  // a piece of standard output; nullptr: nothing on it
  const char* err;  // a piece of standard error; nullptr: nothing on it
};

TEST_F(CommandLineE2e, StartsThatGoNoFurther) {
  write("serial.sys", drop_file("1", "1"));
  write("ascii.sys", drop_file("0", "0"));
  // Only three lines, not the expected drop-file form, so the program refuses it with exit code
  // 65.
  write("door.sys", "COM1:\r\n38400\r\n8\r\n");
  fs::create_directory(dir_ / "folder");
  const std::vector<Case> table = {
      {"unknown option", {"--bogus"}, 64, nullptr, "usage: vorla-apply"},
      {"stray argument", {"menu"}, 64, nullptr, "usage: vorla-apply"},
      {"idle not a number", {"--idle", "soon"}, 64, nullptr, "usage: vorla-apply"},
      {"telnet and door32", {"--telnet", "--door32", "x"}, 64, nullptr, "usage: vorla-apply"},
      {"help", {"--help"}, 0, "--session-dir DIR", nullptr},
      {"version", {"--version"}, 0, "vorla-apply ", nullptr},
      {"missing drop file", {"--door32", "nothing.sys"}, 66, nullptr, "nothing.sys"},
      {"drop file a folder", {"--door32", "folder"}, 66, nullptr, "folder"},
      {"not a DOOR32.SYS", {"--door32", "door.sys"}, 65, nullptr, "not a DOOR32.SYS"},
      {"serial line", {"--door32", "serial.sys"}, 65, nullptr, "serial"},
      {"ASCII only", {"--door32", "ascii.sys"}, 0, "needs an ANSI terminal", nullptr},
      {"no such session parent", {"--session-dir", "missing"}, 73, nullptr, "missing"},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    const RunOutcome r = run(c.args, dir_);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.code, c.code) << r.err;
    // Pairs each stream with its expected piece. A null piece means the stream must stay empty. An
    // empty piece would always be found, so it is rejected as a mistake in the table.
    for (auto [seen, expected] : {std::pair{&r.out, c.out}, std::pair{&r.err, c.err}}) {
      if (expected == nullptr) {
        EXPECT_EQ(*seen, "");
      } else {
        ASSERT_NE(*expected, '\0') << "a piece to look for, or nullptr";
        EXPECT_NE(seen->find(expected), std::string::npos) << *seen;
      }
    }
  }
  // Nothing was made on the way.
  std::vector<std::string> names;
  // Lists the directory after all runs: only the three inputs and the folder written above may be
  // there. So no start that stopped early left a file or directory behind.
  for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"ascii.sys", "door.sys", "folder", "serial.sys"}));
}

// On a terminal, --session-dir puts the answers into a new directory.
TEST(SessionDirE2e, AnswersGoIntoANewDirectory) {
  PtyOptions o;
  o.argv = {PtyProgram::built_program(), "--session-dir", "."};
  PtyProgram p(o);
  // Answers the first two writer fields, then sends Ctrl-C, which must end the program with code
  // 255. Exactly one new entry must appear: a directory holding VORLA-W.APP with the two labelled
  // lines.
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
  // Only the first two fields go into the expected file, matching the two answers given.
  EXPECT_EQ(escaped(*file), escaped(expected_file(std::span(WRITER_FIELDS).first(2), answers)));
}

}  // namespace
}  // namespace vorla::e2e
