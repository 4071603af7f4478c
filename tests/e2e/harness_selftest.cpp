// The pseudo-terminal harness itself, checked with the shell in place of the
// program: what it shows, how it ends, and how it controls the terminal.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/vterm_harness.h"

namespace vorla::e2e {
namespace {

// Checks the pseudo-terminal harness by running short `sh -c` scripts in place of the program;
// shell() puts the script into a PtyOptions argv, and each test then compares what the harness
// reports against what the script did. The reports cover screen cells, colours and cursor, exit
// codes and signals, stop and continue, resize, terminal modes before and after the end, the
// working directory and environment, CP437 display, and how long a wait lasts.
PtyOptions shell(const std::string& script) {
  PtyOptions o;
  o.argv = {"sh", "-c", script};
  return o;
}

TEST(Harness, CellsColoursAndCursor) {
  // ESC[3;5H is row 3, column 5, while cell() takes column first, so the C is read back as cell(5,
  // 3).
  PtyProgram p(shell(R"(printf '\033[92;40mAB\033[0m\033[3;5H\033[31;44;5mC')"));
  const ExitStatus st = p.wait_exit();
  ASSERT_TRUE(st.exited) << st.describe();
  EXPECT_EQ(st.code, 0);

  const Cell a = p.cell(1, 1);
  EXPECT_EQ(a.ch, U'A');
  EXPECT_EQ(a.pc_fg(), 10);
  EXPECT_EQ(a.pc_bg(), 0);
  EXPECT_FALSE(a.blink);
  EXPECT_EQ(p.cell(2, 1).ch, U'B');
  // A cell nothing was written to has no characters at all, not a blank.
  EXPECT_TRUE(p.cell(3, 1).chars.empty());

  const Cell c = p.cell(5, 3);
  EXPECT_EQ(c.ch, U'C');
  EXPECT_EQ(c.pc_fg(), 4);  // ANSI red is the PC's red, 4
  EXPECT_EQ(c.pc_bg(), 1);  // ANSI blue is the PC's blue, 1
  EXPECT_TRUE(c.blink);
  // The cursor is (column, row) and sits one past the C just printed, hence column 6.
  EXPECT_EQ(p.cursor(), std::make_pair(6, 3));
  EXPECT_EQ(p.row_text(3).substr(0, 6), "    C ");
  // output() keeps the raw bytes, escape sequences included, not just what the screen shows.
  EXPECT_NE(p.output().find("\033[92;40mAB"), std::string::npos);
}

TEST(Harness, EveryAnsiColourIsItsPcColour) {
  struct Case {
    const char* sgr;
    int pc;
  };
  // ANSI and PC numbering swap red and blue: 31 (red) is PC 4 and 34 (blue) is PC 1; 90 to 97 give
  // 8 to 15, and bold 31 gives the same 12 as 91.
  const Case cases[] = {
      {"30", 0},  {"34", 1},  {"32", 2},  {"36", 3},  {"31", 4},    {"35", 5},
      {"33", 6},  {"37", 7},  {"90", 8},  {"94", 9},  {"92", 10},   {"96", 11},
      {"91", 12}, {"95", 13}, {"93", 14}, {"97", 15}, {"1;31", 12}, {"1;37", 15},
  };
  std::string script = "printf '";
  // Each colour starts with a reset (0;) so nothing carries over, and each x lands one column to
  // the right, which the x counter below follows.
  for (const Case& c : cases) script += std::string("\\033[0;") + c.sgr + "mx";
  script += "'";
  PtyProgram p(shell(script));
  ASSERT_TRUE(p.wait_exit().exited);
  int x = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sgr);
    EXPECT_EQ(p.cell(x, 1).ch, U'x');
    EXPECT_EQ(p.cell(x, 1).pc_fg(), c.pc);
    ++x;
  }
  // Both -1 and 16 give -1.
  EXPECT_EQ(pc_color(-1), -1);
  EXPECT_EQ(pc_color(16), -1);
}

TEST(Harness, ExitCodesAndSignalsAreReported) {
  struct Case {
    const char* script;
    bool exited;
    int code;
    int signal;
  };
  // `kill -TERM $$` makes the shell kill itself, so it reports no exit code (-1) and the signal
  // instead.
  const Case cases[] = {
      {"exit 0", true, 0, 0},
      {"exit 255", true, 255, 0},
      {"kill -TERM $$", false, -1, SIGTERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    PtyProgram p(shell(c.script));
    const ExitStatus st = p.wait_exit();
    ASSERT_TRUE(st.ended);
    EXPECT_EQ(st.exited, c.exited) << st.describe();
    EXPECT_EQ(st.code, c.code);
    EXPECT_EQ(st.signal, c.signal);
    EXPECT_GE(p.cpu_seconds(), 0.0);
  }
}

TEST(Harness, HangingUpSendsSighupToAProgramBlockedOnRead) {
  PtyProgram p(shell("printf ready; read line; sleep 30; exit 3"));
  ASSERT_TRUE(p.wait_for_text("ready", 1)) << p.screen_text();
  // Closing the master while the shell blocks in read ends it by SIGHUP before it reaches sleep or
  // exit 3.
  p.close_master();
  const ExitStatus st = p.wait_exit();
  ASSERT_TRUE(st.ended);
  EXPECT_FALSE(st.exited) << st.describe();
  EXPECT_EQ(st.signal, SIGHUP);
}

TEST(Harness, TheProgramIsAJobThatCanBeStoppedAndContinued) {
  // The shell stops itself with SIGTSTP; only the SIGCONT below lets it print "resumed" on the
  // same row.
  PtyProgram p(shell("printf 'ready '; kill -TSTP $$; printf resumed"));
  ASSERT_TRUE(p.wait_stopped()) << p.status().describe();
  EXPECT_EQ(p.row_text(1).substr(0, 14), "ready         ");
  p.kill(SIGCONT);
  const ExitStatus st = p.wait_exit();
  ASSERT_TRUE(st.exited) << st.describe();
  EXPECT_EQ(p.row_text(1).substr(0, 14), "ready resumed ");
}

TEST(Harness, TypedBytesAndResizeReachTheProgram) {
  PtyProgram p(shell("printf 'ready\\r\\n'; read line; stty size; printf '<%s>' \"$line\""));
  ASSERT_TRUE(p.wait_for_text("ready", 1));
  // The resize comes before the line is sent, so `stty size`, which runs after read, prints "30
  // 100" (rows, then columns).
  p.resize(100, 30);
  p.send("hello\r");
  ASSERT_TRUE(p.wait_exit().exited);
  EXPECT_NE(p.screen_text().find("30 100"), std::string::npos) << p.screen_text();
  EXPECT_NE(p.screen_text().find("<hello>"), std::string::npos) << p.screen_text();
  EXPECT_EQ(p.cols(), 100);
  EXPECT_EQ(p.rows(), 30);
}

TEST(Harness, ModesAfterTheEndAreCompared) {
  {
    PtyProgram p(shell("printf done"));
    ASSERT_TRUE(p.wait_exit().exited);
    ASSERT_TRUE(p.modes_after().has_value());
    std::string why;
    EXPECT_TRUE(same_modes(p.modes_before(), *p.modes_after(), &why)) << why;
  }
  {
    PtyProgram p(shell("stty raw -echo; printf done"));
    ASSERT_TRUE(p.wait_exit().exited);
    ASSERT_TRUE(p.modes_after().has_value());
    std::string why;
    EXPECT_FALSE(same_modes(p.modes_before(), *p.modes_after(), &why));
    EXPECT_FALSE(why.empty());
  }
}

TEST(Harness, TheProgramRunsInAFreshDirectoryWithACleanEnvironment) {
  std::filesystem::path dir;
  {
    // ${LANG-none} prints none only when LANG is unset, so the expected line needs LANG absent and
    // HOME set to the fresh directory.
    PtyOptions o = shell("echo \"$TERM,$HOME,${LANG-none}\" > out.txt; printf '%s' \"$TERM\"");
    o.term = "ansi-bbs";
    PtyProgram p(o);
    dir = p.dir();
    ASSERT_TRUE(p.wait_exit().exited);
    EXPECT_EQ(p.row_text(1).substr(0, 8), "ansi-bbs");
    std::ifstream in(dir / "out.txt");
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "ansi-bbs," + dir.string() + ",none");
  }
  // The directory is gone once the PtyProgram is destroyed at the end of the block.
  EXPECT_FALSE(std::filesystem::exists(dir)) << "the working directory is removed";
}

TEST(Harness, Cp437OutputIsShownAsABbsClientShowsIt) {
  PtyOptions o = shell(R"(printf '\332\304\277\001\036\037\260\333\r\n\341\376')");
  o.cp437 = true;
  PtyProgram p(o);
  ASSERT_TRUE(p.wait_exit().exited);
  // The length passed to substr is a count of UTF-8 bytes, since row_text returns UTF-8.
  EXPECT_EQ(p.row_text(1).substr(0, std::string("┌─┐☺▲▼░█").size()), "┌─┐☺▲▼░█");
  EXPECT_EQ(p.cell(1, 2).ch, U'ß');
  EXPECT_EQ(p.cell(2, 2).ch, U'■');
  EXPECT_EQ(p.output().substr(0, 3), "\332\304\277");
}

TEST(Harness, AWaitEndsWithTheProgramNotWithTheTimeout) {
  PtyProgram p(shell("exit 0"));
  const auto start = std::chrono::steady_clock::now();
  // The predicate is never true, so the false return must come from the shell ending, well before
  // the 60000 ms timeout.
  EXPECT_FALSE(p.wait_until([] { return false; }, 60000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_TRUE(p.status().ended);
}

}  // namespace
}  // namespace vorla::e2e
