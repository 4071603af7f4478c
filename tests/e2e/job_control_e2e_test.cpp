// The program under a shell in a pseudo-terminal: the break ends the program
// alone, so a script around it goes on; Ctrl-Z stops the job for the shell
// and `fg` brings the whole screen back.
#include <gtest/gtest.h>
#include <signal.h>

#include <ostream>
#include <string>
#include <string_view>

#include "e2e/e2e_helpers.h"
#include "e2e/vterm_harness.h"

namespace vorla::e2e {
namespace {

struct BreakKey {
  const char* name;
  std::string_view byte;
};

void PrintTo(const BreakKey& key, std::ostream* os) { *os << key.name; }

class BreakUnderAScriptE2e : public testing::TestWithParam<BreakKey> {};

// The terminal's signal keys are the program's own while it runs: its break
// reaches neither the shell script that started it nor anything else in the
// job, which sees the exit code 255 and goes on.
TEST_P(BreakUnderAScriptE2e, TheScriptGoesOnAndSees255) {
  PtyOptions o;
  o.argv = {"sh", "-c", "\"$0\"; echo after=$?", PtyProgram::built_program()};
  PtyProgram p(o);
  half_way_through_an_answer(p);
  ASSERT_FALSE(HasFatalFailure());
  p.send(GetParam().byte);
  ASSERT_TRUE(p.wait_for_text("after=255")) << p.status().describe() << "\n" << p.screen_text();
  const ExitStatus st = p.wait_exit();
  ASSERT_TRUE(st.exited) << st.describe();
  EXPECT_EQ(st.code, 0);
  EXPECT_NE(cell_stream(p).find("^C"), std::string::npos) << p.screen_text();
  expect_modes_back(p);
  EXPECT_EQ(escaped(file_bytes(p, "VORLA-W.APP").value_or("(none)")), escaped(NAME_LINE));
}

INSTANTIATE_TEST_SUITE_P(Keys, BreakUnderAScriptE2e,
                         testing::Values(BreakKey{"CtrlC", "\x03"},
                                         BreakKey{"CtrlBackslash", "\x1c"}),
                         [](const auto& param_info) { return param_info.param.name; });

// Ctrl-Z under an interactive shell with job control: the shell gets the
// terminal and reports the job stopped; `fg` continues it and the program
// draws its whole screen again over what the shell wrote.
TEST(JobControlE2e, CtrlZStopsTheJobAndFgRedrawsIt) {
  PtyOptions o;
  o.argv = {"bash", "--norc", "--noprofile", "-i"};
  o.env = {"PS1=ready> "};
  PtyProgram p(o);
  ASSERT_TRUE(p.wait_for_text("ready>")) << p.screen_text();
  p.send("'" + PtyProgram::built_program() + "'\r");
  wait_for_menu(p);
  ASSERT_FALSE(HasFatalFailure());
  p.send(DOWN);
  ASSERT_TRUE(p.wait_until([&] { return shows_menu(p, COURIER); })) << p.screen_text();

  p.send("\x1a");
  ASSERT_TRUE(p.wait_for_text("Stopped")) << p.screen_text();
  ASSERT_TRUE(p.wait_for_text("ready>")) << p.screen_text();
  p.send("fg\r");
  ASSERT_TRUE(p.wait_until([&] {
    return shows_menu(p, COURIER) && p.screen_text().find("Stopped") == std::string::npos;
  })) << menu_mismatch(p, COURIER)
      << "\n"
      << p.screen_text();

  // It goes on where it was, and its break still ends it alone.
  p.send(DOWN);
  ASSERT_TRUE(p.wait_until([&] { return shows_menu(p, SITE); })) << p.screen_text();
  p.send("\x03");
  ASSERT_TRUE(p.wait_for_text("ready>")) << p.screen_text();
  p.send("echo after=$?\r");
  ASSERT_TRUE(p.wait_for_text("after=255")) << p.screen_text();
  p.send("exit\r");
  const ExitStatus st = p.wait_exit();
  ASSERT_TRUE(st.exited) << st.describe();
}

// Keys typed before and after Ctrl-Z and read together: those before it are
// the form's before the stop, those after it once the job goes on, and the
// terminal the shell gets back in between is as it was.
TEST(JobControlE2e, KeysAroundCtrlZKeepTheirPlace) {
  PtyProgram p;
  half_way_through_an_answer(p);
  ASSERT_FALSE(HasFatalFailure());
  suspend_and_expect_the_terminal_back(p, "nd\x1ale");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(text_mismatch(p, 12, 14, U"Hand", LIGHT_GREEN), "") << p.screen_text();

  p.kill(SIGCONT);
  ASSERT_TRUE(p.wait_until([&] { return echo_mismatch(p, 12, 14, U"Handle").empty(); }))
      << echo_mismatch(p, 12, 14, U"Handle") << "\n"
      << p.screen_text();
  enter_and_wait_for_cursor(p, 9, 15);
  ASSERT_FALSE(HasFatalFailure());
  p.send("\x03");
  const ExitStatus st = p.wait_exit();
  ASSERT_TRUE(st.exited) << st.describe();
  EXPECT_EQ(st.code, 255);
  EXPECT_EQ(escaped(file_bytes(p, "VORLA-W.APP").value_or("(none)")),
            escaped(NAME_LINE + "HANDLE -\xFE Handle\r\n"));
}

}  // namespace
}  // namespace vorla::e2e
