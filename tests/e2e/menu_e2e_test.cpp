// The built program in a pseudo-terminal, as a person at a terminal sees it:
// the menu's cells and colours, its keys, and every way the program can end,
// each leaving the terminal's modes as they were before it started.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "e2e/e2e_helpers.h"
#include "e2e/vterm_harness.h"

namespace vorla::e2e {
namespace {

// The first SGR sequence in out that sets a bright foreground (90-97).
std::string bright_sgr(const std::string& out) {
  for (size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 1)) {
    size_t end = at + 2;
    while (end < out.size() &&
           (std::isdigit(static_cast<unsigned char>(out[end])) || out[end] == ';'))
      ++end;
    if (end >= out.size() || out[end] != 'm') continue;
    const std::string params = out.substr(at + 2, end - at - 2);
    size_t start = 0;
    while (start <= params.size()) {
      size_t semi = params.find(';', start);
      if (semi == std::string::npos) semi = params.size();
      const std::string n = params.substr(start, semi - start);
      if (n.size() == 2 && n[0] == '9' && n[1] >= '0' && n[1] <= '7') return "ESC[" + params + "m";
      start = semi + 1;
    }
  }
  return "";
}

TEST(MenuE2e, TheMenuAsAPersonSeesIt) {
  PtyProgram p;
  wait_for_menu(p);

  // The title frame and the key-help line, colour by colour.
  const ColouredText runs[] = {
      {2, 11, U"┌", BLUE},         {4, 11, U"─", BLUE},
      {77, 11, U"┐", BLUE},        {2, 12, U"|", BLUE},
      {32, 12, U"[", LIGHT_GREEN}, {37, 12, U"VORLA", GREEN},
      {46, 12, U"]", LIGHT_GREEN}, {77, 12, U"|", BLUE},
      {2, 13, U"└", BLUE},         {77, 13, U"┘", BLUE},
      {1, 21, U"/", BLUE},         {26, 21, U"·", BLUE},
      {78, 21, U"\\", BLUE},       {5, 23, U"`", BLUE},
      {74, 23, U"'", BLUE},        {19, 24, U"▲", LIGHT_GREEN},
      {20, 24, U"/", GREEN},       {21, 24, U"▼ Up", LIGHT_GREEN},
      {25, 24, U"/", GREEN},       {26, 24, U"Down ", LIGHT_GREEN},
      {31, 24, U"-[", GREEN},      {33, 24, U"Enter", LIGHT_GREEN},
      {38, 24, U"]- ", GREEN},     {41, 24, U"Selects ", LIGHT_GREEN},
      {49, 24, U"-[", GREEN},      {51, 24, U"ESC", LIGHT_GREEN},
      {54, 24, U"]- ", GREEN},     {57, 24, U"Quits", LIGHT_GREEN},
  };
  expect_coloured_text(p, runs);

  // The logo is magenta and light magenta only.
  int logo_cells = 0;
  for (int y = 4; y <= 9; ++y) {
    for (int x = 1; x <= 80; ++x) {
      const Cell c = p.cell(x, y);
      if (c.ch == U' ') continue;
      ++logo_cells;
      EXPECT_TRUE(c.pc_fg() == 5 || c.pc_fg() == 13) << "(" << x << "," << y << ")";
    }
  }
  EXPECT_GT(logo_cells, 50);

  // Rows the image does not write are blank as the clear left them, on a
  // black sent as such, not on the terminal's own background.
  for (int y : {1, 2, 3, 25}) {
    EXPECT_EQ(p.row_text(y), std::string(80, ' ')) << "row " << y;
    EXPECT_EQ(p.cell(40, y).pc_bg(), 0) << "row " << y;
  }

  // UTF-8 glyphs, no bold for bright, no alternate screen, autowrap off.
  EXPECT_NE(p.output().find("▲"), std::string::npos);
  EXPECT_NE(p.output().find("┌"), std::string::npos);
  EXPECT_FALSE(p.cell(27, 16).bold);
  EXPECT_EQ(p.output().find("\x1b[?1049h"), std::string::npos);
  EXPECT_EQ(p.output().find("\x1b[?47h"), std::string::npos);
  EXPECT_NE(p.output().find("\x1b[?7l"), std::string::npos);
}

TEST(MenuE2e, ArrowsAndLettersMoveTheHighlightAndWrap) {
  PtyProgram p;
  wait_for_menu(p);
  struct Step {
    const char* keys;
    int lit;
  };
  const Step steps[] = {
      // Ctrl-S first: flow control is off, so it is a key like any other
      // and the terminal's output goes on.
      {"\x13\x1b[B", COURIER}, {"\x1b[B", SITE},    {"\x1b[B", WRITER},
      {"\x1b[A", SITE},        {"\x1bOA", COURIER}, {"\x1b[A", WRITER},
      {"P", COURIER},          {"H", WRITER},       {"H", SITE},
      {"\x1b[1;5B", WRITER},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::PrintToString(std::string(s.keys)));
    p.send(s.keys);
    ASSERT_TRUE(p.wait_until([&] { return shows_menu(p, s.lit); }))
        << menu_mismatch(p, s.lit) << "\n"
        << p.screen_text();
  }
}

TEST(MenuE2e, EscShowsTheFarewellAndTheKeyThatEndsItStaysForTheShell) {
  PtyOptions o;
  o.argv = {"sh", "-c", "\"$0\"; echo \"rc=$?\"; read -r key; printf '<%s>' \"$key\"",
            PtyProgram::built_program()};
  PtyProgram p(o);
  wait_for_menu(p);
  p.send("\x1b");
  ASSERT_TRUE(p.wait_for_text("·°Smoke Your Bong°·", 24)) << p.screen_text();
  for (int x = 32; x <= 50; ++x) {
    const int fg = p.cell(x, 24).pc_fg();
    EXPECT_TRUE(fg == 8 || fg == 10) << x;
  }
  p.send("x");
  ASSERT_TRUE(p.wait_for_text("rc=", 0, 30000)) << p.screen_text();
  EXPECT_EQ(p.row_text(19).substr(0, 5), "rc=0 ") << p.screen_text();

  // Before the shell reads: the terminal is back in the shell's modes.
  const auto now = p.modes_now();
  ASSERT_TRUE(now.has_value());
  std::string why;
  EXPECT_TRUE(same_modes(p.modes_before(), *now, &why)) << why;

  // The joining screen is gone; the credit was written last, in black.
  for (int y = 1; y <= 17; ++y) EXPECT_EQ(p.row_text(y), std::string(80, ' ')) << "row " << y;
  EXPECT_EQ(text_mismatch(p, 60, 18, U"Coded by Dravlin", 0), "");

  p.send("\r");
  ASSERT_TRUE(p.wait_for_text("<x>")) << p.screen_text();
  const ExitStatus st = p.wait_exit();
  ASSERT_TRUE(st.exited) << st.describe();
  // About 2.5 s of pauses: waiting must not have burnt them.
  EXPECT_LT(p.cpu_seconds(), 1.5);
}

TEST(MenuE2e, BreakKeysEndWith255AndShowCaretC) {
  struct Case {
    const char* name;
    const char* key;
    bool in_farewell;
  };
  const Case cases[] = {
      {"Ctrl-C in the menu", "\x03", false},
      {"Ctrl-\\ in the menu", "\x1c", false},
      {"Ctrl-C during the wave", "\x03", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyProgram p;
    wait_for_menu(p);
    if (c.in_farewell) {
      p.send("\x1b");
      ASSERT_TRUE(p.wait_for_text("Smoke Your Bong", 24)) << p.screen_text();
    }
    p.send(c.key);
    const ExitStatus st = p.wait_exit();
    ASSERT_TRUE(st.exited) << st.describe();
    EXPECT_EQ(st.code, 255);
    EXPECT_NE(cell_stream(p).find("^C"), std::string::npos) << p.screen_text();
    EXPECT_EQ(p.cursor().first, 1);
    expect_modes_back(p);
    EXPECT_NE(p.output().rfind(RESTORE), std::string::npos);
  }
}

TEST(MenuE2e, TerminationAndHangUpEndTheProgramAtOnce) {
  struct Case {
    const char* name;
    int sig;  // 0: the line is hung up
    bool shell_passes_hang_up;
    int code;
  };
  const Case cases[] = {
      {"SIGTERM", SIGTERM, true, 143},
      {"SIGHUP", SIGHUP, true, 129},
      {"hang-up passed on by the shell", 0, true, 129},
      {"hang-up seen on the line alone", 0, false, 129},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyOptions o;
    o.pass_hang_up = c.shell_passes_hang_up;
    PtyProgram p(o);
    wait_for_menu(p);
    if (c.sig != 0) {
      p.kill(c.sig);
    } else {
      p.close_master();
    }
    const ExitStatus st = p.wait_exit();
    ASSERT_TRUE(st.exited) << st.describe();
    EXPECT_EQ(st.code, c.code);
    EXPECT_LT(p.cpu_seconds(), 2.0);
    if (c.sig != 0) {
      expect_modes_back(p);
      EXPECT_EQ(menu_mismatch(p, WRITER, false), "") << "the screen is not cleared";
      EXPECT_EQ(p.cursor(), std::make_pair(1, 25)) << "the shell starts on a line of its own";
    }
  }
}

TEST(MenuE2e, OutputThatGoesNowhereEndsTheProgramAsAHangUp) {
  // Standard output is a pipe whose reader has already gone: the first
  // write fails with EPIPE. The keyboard is still the terminal.
  PtyOptions o;
  o.argv = {"sh", "-c",
            "mkfifo out; (exec 3<out) & exec 4>out; wait; \"$0\" >&4 4>&-; echo \"rc=$?\"",
            PtyProgram::built_program()};
  PtyProgram p(o);
  ASSERT_TRUE(p.wait_exit().exited);
  EXPECT_NE(p.screen_text().find("rc=129"), std::string::npos) << p.screen_text();
  expect_modes_back(p);
}

TEST(MenuE2e, CrashSignalsPutTheTerminalBackFirst) {
  for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) {
    SCOPED_TRACE(strsignal(sig));
    PtyProgram p;
    wait_for_menu(p);
    const size_t shown = p.output().size();
    crash_and_expect_the_modes_back(p, sig);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_NE(p.output().find(RESTORE, shown), std::string::npos);
  }
}

TEST(MenuE2e, SuspendGivesTheTerminalBackAndResumeRedraws) {
  PtyProgram p;
  wait_for_menu(p);
  p.send("\x1b[B");
  ASSERT_TRUE(p.wait_until([&] { return shows_menu(p, COURIER); })) << p.screen_text();
  suspend_and_expect_the_terminal_back(p);
  ASSERT_FALSE(HasFatalFailure());

  // The shell uses the screen meanwhile; on resume all of it comes back.
  p.view_write("\x1b[0m\x1b[2J\x1b[Hjobs");
  p.kill(SIGCONT);
  ASSERT_TRUE(p.wait_until([&] { return shows_menu(p, COURIER); }))
      << menu_mismatch(p, COURIER) << "\n"
      << p.screen_text();
  EXPECT_EQ(p.row_text(1), std::string(80, ' '));
  const auto resumed = p.modes_now();
  ASSERT_TRUE(resumed.has_value());
  EXPECT_EQ(resumed->c_lflag & (ICANON | ECHO), 0u);

  p.send("\x1b[B");
  ASSERT_TRUE(p.wait_until([&] { return shows_menu(p, SITE); })) << p.screen_text();
  p.send("\x03");
  const ExitStatus st = p.wait_exit();
  ASSERT_TRUE(st.exited) << st.describe();
  EXPECT_EQ(st.code, 255);
  expect_modes_back(p);
}

TEST(MenuE2e, ASmallTerminalGetsANoticeAndTheMenuComesBackWhole) {
  PtyOptions o;
  o.cols = 100;
  o.rows = 30;
  PtyProgram p(o);
  wait_for_menu(p);
  // Cells beyond 80x25 are left alone.
  for (int y : {1, 16, 24}) EXPECT_TRUE(p.cell(81, y).chars.empty()) << y;
  EXPECT_TRUE(p.cell(1, 26).chars.empty());

  p.resize(60, 20);
  ASSERT_TRUE(p.wait_until([&] {
    const std::string top = p.row_text(1);
    return top.find("80x25") != std::string::npos && top.find("60x20") != std::string::npos;
  })) << p.screen_text();
  // Typed at the notice: it reaches nothing.
  ASSERT_TRUE(p.send_and_wait_read("\x1b[B"));

  p.resize(80, 25);
  ASSERT_TRUE(p.wait_until([&] { return shows_menu(p, WRITER); }))
      << menu_mismatch(p, WRITER) << "\n"
      << p.screen_text();
  EXPECT_EQ(p.row_text(1), std::string(80, ' '));
}

// PuTTY's window is 80x24 unless changed: many callers meet the notice
// first. Nothing they type before making the window larger starts a form,
// empties a file or leaves the menu.
TEST(MenuE2e, KeysTypedAtTheSizeNoticeReachNothing) {
  PtyOptions o;
  o.rows = 24;
  PtyProgram p(o);
  ASSERT_TRUE(p.wait_for_text("80x24", 0)) << p.screen_text();
  for (const char* keys : {"\x1b[B", "\rJo Example\r", "\x1b"})
    ASSERT_TRUE(p.send_and_wait_read(keys)) << keys;
  p.resize(80, 25);
  ASSERT_TRUE(p.wait_until([&] { return shows_menu(p, WRITER); }))
      << menu_mismatch(p, WRITER) << "\n"
      << p.screen_text();
  EXPECT_TRUE(files_in(p).empty());
  // Still in the menu, which takes keys again.
  p.send("\x1b[B");
  ASSERT_TRUE(p.wait_until([&] { return shows_menu(p, COURIER); }))
      << menu_mismatch(p, COURIER) << "\n"
      << p.screen_text();
  EXPECT_FALSE(p.status().ended);
}

TEST(MenuE2e, BbsTerminalsGetRawCp437) {
  PtyOptions o;
  o.term = "ansi-bbs";
  o.cp437 = true;
  PtyProgram p(o);
  wait_for_menu(p);
  EXPECT_EQ(text_mismatch(p, 2, 11, U"┌", BLUE), "");
  EXPECT_EQ(text_mismatch(p, 77, 13, U"┘", BLUE), "");
  EXPECT_EQ(text_mismatch(p, 19, 24, U"▲", LIGHT_GREEN), "");
  EXPECT_EQ(text_mismatch(p, 21, 24, U"▼", LIGHT_GREEN), "");
  EXPECT_TRUE(p.cell(27, 16).bold) << "bright as bold";

  const std::string& out = p.output();
  EXPECT_NE(out.find('\xDA'), std::string::npos);  // ┌ as its own byte
  EXPECT_NE(out.find('\x1e'), std::string::npos);  // ▲
  EXPECT_NE(out.find('\x1f'), std::string::npos);  // ▼
  EXPECT_EQ(out.find("\xE2\x94"), std::string::npos) << "box drawing sent as UTF-8";
  EXPECT_EQ(out.find("\xE2\x96"), std::string::npos) << "triangles sent as UTF-8";
  EXPECT_EQ(out.find("\x1b[?"), std::string::npos) << "private modes sent to a BBS client";
  EXPECT_EQ(bright_sgr(out), "") << "bright colours must go as bold";

  p.send("\x03");
  const ExitStatus st = p.wait_exit();
  ASSERT_TRUE(st.exited) << st.describe();
  EXPECT_EQ(st.code, 255);
  expect_modes_back(p);
}

TEST(MenuE2e, OnlyBbsTerminalNamesGetRawCp437) {
  struct Case {
    const char* term;
    bool raw;
  };
  const Case cases[] = {
      {"ansi", true},    {"ansi-bbs", true},        {"syncterm", true},      {"pc3", true},
      {"cons25", true},  {"pcansi", true},          {"pcansi-25", true},     {"xterm", false},
      {"linux", false},  {"vt100", false},          {"ansi-generic", false}, {"pcans", false},
      {"screen", false}, {"xterm-256color", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    PtyOptions o;
    o.term = c.term;
    o.cp437 = c.raw;
    PtyProgram p(o);
    wait_for_menu(p);
    EXPECT_EQ(p.output().find("\xE2\x94") == std::string::npos, c.raw);
  }
}

TEST(MenuE2e, InputThatIsNotATerminal) {
  struct Case {
    const char* name;
    const char* input;  // what writes the program's input
    bool caret_c;
    int courier_mark;  // the colour of the courier entry's X at the end
  };
  const Case cases[] = {
      // Byte 3 is the break where Ctrl-C cannot be a signal.
      {"a key, then byte 3", "printf 'P\\003'", true, LIGHT_GREEN},
      // The end of the input ends the program as a break, silently.
      {"nothing", "printf ''", false, GREEN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyOptions o;
    o.argv = {"sh", "-c", std::string(c.input) + " | \"$0\"; echo \"rc=$?\"",
              PtyProgram::built_program()};
    PtyProgram p(o);
    const ExitStatus st = p.wait_exit();
    ASSERT_TRUE(st.exited) << st.describe();
    EXPECT_NE(p.screen_text().find("rc=255"), std::string::npos) << p.screen_text();
    EXPECT_EQ(cell_stream(p).find("^C") != std::string::npos, c.caret_c) << p.screen_text();
    // The screen may have scrolled: find the entry's row.
    int row = 0;
    for (int y = 1; y <= p.rows() && row == 0; ++y) {
      if (p.row_text(y).find("VORLA COURIER FORM") != std::string::npos) row = y;
    }
    ASSERT_NE(row, 0) << p.screen_text();
    EXPECT_EQ(p.cell(19, row).pc_fg(), c.courier_mark);
    expect_modes_back(p);
  }
}

}  // namespace
}  // namespace vorla::e2e
