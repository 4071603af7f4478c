// The sysop's side on what real runs leave: telnet callers served with
// --session-dir, then the built program's --list, --json and --show on
// their directory, the JSON read by jq.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_helpers.h"
#include "e2e/telnet_client.h"
#include "e2e/vterm_harness.h"
#include "support/temp_dir.h"

namespace vorla::e2e {
namespace {

namespace fs = std::filesystem;

// The code is -1 when the shell did not exit normally.
struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// Runs a shell command line with the built program as $P; what it wrote.
Outcome shell(const std::string& line) {
  test::TempDir tmp("vorla-sysop");
  const fs::path out = tmp.path() / "out";
  const fs::path err = tmp.path() / "err";
  // The brace group makes the redirections cover the whole line, a pipe into jq included; with
  // input from /dev/null the program sees no terminal. Output is read back from the files once
  // std::system returns.
  const std::string cmd = "P=" + quoted(PtyProgram::built_program()) + "; { " + line + "; } >" +
                          quoted(out.string()) + " 2>" + quoted(err.string()) + " </dev/null";
  const int st = std::system(cmd.c_str());
  Outcome r;
  // A command that exits with 64 gives 64 here.
  r.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.out = read_file(out).value_or("");
  r.err = read_file(err).value_or("");
  return r;
}

// Sorting frees the checks from the order in which the program prints its sessions.
std::vector<std::string> sorted_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

TelnetClientOptions bbs_client() {
  TelnetClientOptions o;
  o.terminal_type = "ansi-bbs";
  o.cp437 = true;
  return o;
}

// A caller's answers to the writer/supplier form, with their storage.
struct Applicant {
  std::vector<std::string> typed;
  std::vector<std::u32string> shown;
  std::vector<Answer> answers;
  Applicant(const std::string& name, const std::string& handle, int age) {
    // Eleven answers, one per writer question, as the list's 3/11 shows; the two empty ones leave
    // those board references blank.
    typed = {name,   handle, std::to_string(age), "555-0100", "Springfield",
             "PC",   "none", "The Hub",           "",         "",
             "texts"};
    // Each byte is widened to one character, which matches the echo for these ASCII answers.
    for (const std::string& t : typed) shown.emplace_back(t.begin(), t.end());
    // typed and shown are filled before any Answer is built from them, and they live as long as
    // the Applicant does.
    for (size_t i = 0; i < typed.size(); ++i) answers.push_back({typed[i], shown[i], typed[i]});
  }
};

TEST(SysopE2e, ListsWhatThreeTelnetCallersLeft) {
  TelnetServer server({"--session-dir", "."});
  const Applicant alice("Alice Able", "alice", 30);
  const Applicant bob("Bob Baker", "bob", 41);
  const Applicant cy("Cy Cole", "cy", 17);

  // Two callers answer every question, one after the other.
  TelnetClient first(server.connect(), bbs_client());
  open_writer_form(first);
  answer_fields(first, WRITER_FIELDS, alice.answers, 0, std::size(WRITER_FIELDS));
  ASSERT_FALSE(HasFatalFailure());
  TelnetClient second(server.connect(), bbs_client());
  open_writer_form(second);
  answer_fields(second, WRITER_FIELDS, bob.answers, 0, std::size(WRITER_FIELDS));
  ASSERT_FALSE(HasFatalFailure());
  // The third hangs up half way, after three answers.
  TelnetClient third(server.connect(), bbs_client());
  open_writer_form(third);
  // Only the fields at indexes 0 to 2 are answered: name, handle and age.
  answer_fields(third, WRITER_FIELDS, cy.answers, 0, 3);
  ASSERT_FALSE(HasFatalFailure());
  third.hang_up();
  // The hung-up session ends with 129, as a hang-up does on a terminal.
  ASSERT_EQ(server.wait_exit(2), 129);

  const std::string dir = quoted(server.dir().string());
  const Outcome list = shell("\"$P\" --list " + dir);
  EXPECT_EQ(list.code, 0) << list.err;
  EXPECT_EQ(list.err, "");
  const auto lines = sorted_lines(list.out);
  // Three session lines and one header; after sorting the header is at index 3, which the check
  // below relies on.
  ASSERT_EQ(lines.size(), 4u) << list.out;
  const char* want[] = {" writer  3/11  Cy Cole (cy) ", " writer  whole Alice Able (alice) ",
                        " writer  whole Bob Baker (bob) "};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NE(lines[i].find(want[i]), std::string::npos) << lines[i];
    EXPECT_TRUE(lines[i].ends_with("/VORLA-W.APP")) << lines[i];
  }
  EXPECT_EQ(lines[3].rfind("DAY (UTC)", 0), 0u);

  // @tsv gives one tab-separated line per session. The AGE type must be "number", so the age is
  // stored as a JSON number rather than a string, and the path test checks that each session's
  // path starts with a directory named digits-digits-digits.
  const Outcome json =
      shell("\"$P\" --list " + dir +
            " --json | jq -r '[.form, .whole, .answered, .answers.NAME, .answers.HANDLE, "
            ".answers.AGE, (.answers.AGE | type), (.path | test(\"^[0-9]{8}-[0-9]{6}-[0-9]+/\"))] "
            "| @tsv'");
  EXPECT_EQ(json.code, 0) << json.err;
  EXPECT_EQ(sorted_lines(json.out),
            (std::vector<std::string>{"writer\tfalse\t3\tCy Cole\tcy\t17\tnumber\ttrue",
                                      "writer\ttrue\t11\tAlice Able\talice\t30\tnumber\ttrue",
                                      "writer\ttrue\t11\tBob Baker\tbob\t41\tnumber\ttrue"}));

  // --show of the partial one, by the path the list gives.
  const Outcome path =
      shell("\"$P\" --list " + dir + " --json | jq -r 'select(.whole | not).path'");
  ASSERT_EQ(path.code, 0);
  const Outcome shown = shell(
      "\"$P\" --show " + quoted((server.dir() / path.out.substr(0, path.out.size() - 1)).string()));
  EXPECT_EQ(shown.code, 0) << shown.err;
  EXPECT_NE(shown.out.find("3 of 11 questions answered"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("\nReal Full Name               Cy Cole\n"), std::string::npos);
  EXPECT_NE(shown.out.find("\nVoice #                      (not answered)\n"), std::string::npos);
}

TEST(SysopE2e, ExitCodesOfTheCommands) {
  test::TempDir tmp("vorla-sysop");
  const std::string dir = quoted(tmp.path().string());
  struct Case {
    const char* name;
    std::string line;
    int code;
    const char* err;
  };
  // 64 and 66 are the sysexits codes for a usage error and for missing input.
  const Case table[] = {
      {"json without list", "\"$P\" --json", 64, "--json goes with --list"},
      {"list with telnet", "\"$P\" --telnet --list " + dir, 64, "not with --telnet"},
      {"list of nothing", "\"$P\" --list " + dir + "/missing", 66, "No such file or directory"},
      {"show of nothing", "\"$P\" --show " + dir + "/VORLA-W.APP", 66, "No such file or directory"},
      {"an empty directory", "\"$P\" --list " + dir, 0, ""},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    const Outcome r = shell(c.line);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace vorla::e2e
