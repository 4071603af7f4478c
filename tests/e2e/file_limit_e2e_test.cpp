// The program in a pseudo-terminal with a disk that takes too little: a
// file-size limit stops the answers part way, and what is on the disk ends
// on a whole line.
#include <gtest/gtest.h>
#include <signal.h>

#include <optional>
#include <string>
#include <vector>

#include "e2e/e2e_helpers.h"
#include "e2e/vterm_harness.h"

namespace vorla::e2e {
namespace {

// ---- a last write-out that fails ------------------------------------------------------

struct FailedWriteOutCase {
  const char* name;
  bool by_break;  // Ctrl-C; else SIGTERM
  int code;
};

// With a file size limit of 0 nothing reaches the file: the last write-out
// fails, and the program says so; at a break its number is the exit code.
TEST(FileLimitE2e, AFailedLastWriteOutIsTold) {
  const FailedWriteOutCase cases[] = {
      {"Ctrl-C", true, 101},
      {"SIGTERM", false, 128 + SIGTERM},
  };
  for (const FailedWriteOutCase& c : cases) {
    SCOPED_TRACE(c.name);
    PtyOptions o;
    o.argv = {"sh", "-c", "ulimit -f 0 && exec \"$0\"", PtyProgram::built_program()};
    PtyProgram p(o);
    open_writer_form(p);
    ASSERT_FALSE(HasFatalFailure());
    type_and_wait_for_echo(p, 20, 13, "Jo", U"Jo");
    ASSERT_FALSE(HasFatalFailure());
    enter_and_wait_for_cursor(p, 12, 14);
    ASSERT_FALSE(HasFatalFailure());
    type_and_wait_for_echo(p, 12, 14, "Handle", U"Handle");
    ASSERT_FALSE(HasFatalFailure());
    enter_and_wait_for_cursor(p, 9, 15);
    ASSERT_FALSE(HasFatalFailure());
    if (c.by_break) {
      p.send("\x03");
    } else {
      p.kill(SIGTERM);
    }
    const ExitStatus st = p.wait_exit();
    ASSERT_TRUE(st.exited) << st.describe();
    EXPECT_EQ(st.code, c.code);
    EXPECT_TRUE(p.wait_for_text("Runtime error 101 at ")) << p.screen_text();
    expect_modes_back(p);
    EXPECT_EQ(file_bytes(p, "VORLA-W.APP"), std::optional<std::string>(""));
  }
}

// ---- a limit part way through the form ---------------------------------------------

// The writer form's answers, each typed with its Enter; the lines they make.
std::vector<std::string> long_answers() {
  std::vector<std::string> answers;
  for (size_t i = 0; i < std::size(WRITER_FIELDS); ++i)
    answers.push_back(i == 2 ? "33" : "answer number " + std::to_string(i + 1) + " in full");
  return answers;
}

std::string lines_of(const std::vector<std::string>& answers) {
  std::string out;
  for (size_t i = 0; i < answers.size(); ++i)
    out += std::string(WRITER_FIELDS[i].label) + answers[i] + "\r\n";
  return out;
}

// The whole lines that lie within the first `bytes` bytes.
std::string whole_lines_within(const std::string& file, size_t bytes) {
  const std::string head = file.substr(0, bytes);
  const size_t end = head.rfind("\r\n");
  return end == std::string::npos ? std::string() : head.substr(0, end + 2);
}

// A block write that reaches the limit puts only part of a line on the disk,
// and the program stops with 101. Whatever the limit, the file then ends in
// CR LF and holds every whole line that fitted, nothing of the torn one.
TEST(FileLimitE2e, TheFileEndsOnItsLastWholeLine) {
  const std::vector<std::string> answers = long_answers();
  const std::string full = lines_of(answers);
  for (const size_t limit : {size_t{1}, size_t{100}, size_t{200}, size_t{300}, full.size() - 3}) {
    SCOPED_TRACE("file size limit " + std::to_string(limit));
    PtyOptions o;
    o.argv = {"prlimit", "--fsize=" + std::to_string(limit), PtyProgram::built_program()};
    PtyProgram p(o);
    open_writer_form(p);
    ASSERT_FALSE(HasFatalFailure());
    for (size_t i = 0; i < answers.size() && !p.status().ended; ++i) {
      p.send(answers[i] + "\r");
      if (i + 1 < answers.size()) {
        const Field& next = WRITER_FIELDS[i + 1];
        p.wait_until([&] { return p.cursor() == std::make_pair(next.x, next.y); });
      }
    }
    const ExitStatus st = p.wait_exit();
    ASSERT_TRUE(st.exited) << st.describe();
    EXPECT_EQ(st.code, 101);
    EXPECT_TRUE(p.wait_for_text("Runtime error 101 at ")) << p.screen_text();
    expect_modes_back(p);
    const std::string file = file_bytes(p, "VORLA-W.APP").value_or("(none)");
    EXPECT_EQ(escaped(file), escaped(whole_lines_within(full, limit)));
  }
}

}  // namespace
}  // namespace vorla::e2e
