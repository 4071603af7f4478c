// Hang-ups, signals, suspends and resizes in a pseudo-terminal: wherever
// they come, the program ends at once without spinning and keeps the answers
// given so far, or, for a suspend or a resize, shows its whole screen again
// with what was typed.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "e2e/e2e_helpers.h"
#include "e2e/vterm_harness.h"
#include "images/images.h"

namespace vorla::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// The CPU time a process has used so far, all its threads together, in
// seconds; 0 once it is gone.
double cpu_seconds_of(pid_t pid) {
  double total = 0;
  std::error_code ec;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
    std::ifstream in(task.path() / "schedstat");
    unsigned long long ns = 0;
    if (in >> ns) total += static_cast<double>(ns) / 1e9;
  }
  return total;
}

// The parent of a process (the stand-in shell of the program); 0 if unknown.
pid_t parent_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // pid (comm) state ppid ...: the command may hold blanks and parentheses.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  char state = 0;
  int ppid = 0;
  if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) != 2) return 0;
  return ppid;
}

// That form's screen, with `handle` typed so far.
TextScreen form_with(std::string_view handle) {
  TextScreen s = fresh_page(WRITER_FORM_SCREEN);
  put_answer(s, 20, 13, "Jo");
  put_answer(s, 12, 14, handle);
  return s;
}

// ---- hang-ups and signals ------------------------------------------------------------------

enum class Point { MenuWaiting, MidAnswer, Wave, Credit };
enum class Way { LineClosed, LineClosedShellQuiet, Sigterm, Sighup };

const char* name_of(Point point) {
  constexpr const char* names[] = {"MenuWaiting", "MidAnswer", "Wave", "Credit"};
  return names[static_cast<int>(point)];
}
const char* name_of(Way way) {
  constexpr const char* names[] = {"LineClosed", "LineClosedShellQuiet", "Sigterm", "Sighup"};
  return names[static_cast<int>(way)];
}
void PrintTo(Point point, std::ostream* os) { *os << name_of(point); }
void PrintTo(Way way, std::ostream* os) { *os << name_of(way); }

void reach(PtyProgram& p, Point point) {
  switch (point) {
    case Point::MenuWaiting:
      wait_for_menu(p);
      return;
    case Point::MidAnswer:
      half_way_through_an_answer(p);
      return;
    case Point::Wave:
    case Point::Credit:
      wait_for_menu(p);
      if (testing::Test::HasFatalFailure()) return;
      p.send("\x1b");
      ASSERT_TRUE(p.wait_until([&] { return wave_lit_column(p) != 0; })) << p.screen_text();
      if (point == Point::Wave) return;
      p.send("x");
      ASSERT_TRUE(p.wait_until([&] { return credit_colour(p).has_value(); })) << p.screen_text();
      return;
  }
}

class HangUpE2e : public testing::TestWithParam<std::tuple<Point, Way>> {};

TEST_P(HangUpE2e, EndsAtOnceWithoutSpinningAndKeepsTheAnswers) {
  const auto [point, way] = GetParam();
  PtyOptions o;
  o.pass_hang_up = way != Way::LineClosedShellQuiet;
  PtyProgram p(o);
  reach(p, point);
  ASSERT_FALSE(HasFatalFailure());

  const pid_t shell = parent_of(p.pid());
  ASSERT_GT(shell, 1);
  const double cpu_before = cpu_seconds_of(p.pid()) + cpu_seconds_of(shell);
  const size_t shown = p.output().size();
  const auto event_at = Clock::now();
  switch (way) {
    case Way::LineClosed:
    case Way::LineClosedShellQuiet:
      p.close_master();
      break;
    case Way::Sigterm:
      p.kill(SIGTERM);
      break;
    case Way::Sighup:
      p.kill(SIGHUP);
      break;
  }
  const ExitStatus st = p.wait_exit(15000);
  const double seconds = std::chrono::duration<double>(Clock::now() - event_at).count();
  ASSERT_TRUE(st.ended) << "still running 15 s after it";
  EXPECT_LT(seconds, 1.0) << "the end came late";
  ASSERT_TRUE(st.exited) << st.describe();
  EXPECT_EQ(st.code, way == Way::Sigterm ? 128 + SIGTERM : 128 + SIGHUP);
  EXPECT_LT(p.cpu_seconds() - cpu_before, 0.05)
      << "CPU time after the event; " << cpu_before << " s before it";

  if (point == Point::MidAnswer) {
    const auto file = file_bytes(p, "VORLA-W.APP");
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(escaped(*file), escaped(NAME_LINE));
  } else {
    EXPECT_EQ(files_in(p), std::vector<std::string>{});
  }

  if (way == Way::Sigterm || way == Way::Sighup) {
    expect_modes_back(p);
    EXPECT_NE(p.output().find(RESTORE, shown), std::string::npos);
  }
}

std::string case_name(const testing::TestParamInfo<HangUpE2e::ParamType>& info) {
  return std::string(name_of(std::get<0>(info.param))) + "_" + name_of(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Points, HangUpE2e,
                         testing::Combine(testing::Values(Point::MenuWaiting, Point::MidAnswer,
                                                          Point::Wave, Point::Credit),
                                          testing::Values(Way::LineClosed,
                                                          Way::LineClosedShellQuiet, Way::Sigterm,
                                                          Way::Sighup)),
                         case_name);

// ---- suspend and resize in a form ------------------------------------------------------------

// Junk a shell might leave on the screen while the program is away.
constexpr std::string_view JUNK =
    "\x1b[0m\x1b[2J\x1b[H$ jobs\r\n[1]+  Stopped    vorla-apply\r\n\x1b[44;33m$ fg\x1b[0m";

// Types the rest of the handle, enters it, then breaks off: the file holds
// the two answers, the second with what was typed before and after.
void finish_handle_and_check_file(PtyProgram& p) {
  type_and_wait_for_echo(p, 12, 14, "ndle", U"Handle");
  if (testing::Test::HasFatalFailure()) return;
  enter_and_wait_for_cursor(p, 9, 15);
  if (testing::Test::HasFatalFailure()) return;
  p.send("\x03");
  const ExitStatus st = p.wait_exit();
  ASSERT_TRUE(st.exited) << st.describe();
  EXPECT_EQ(st.code, 255);
  expect_modes_back(p);
  const auto file = file_bytes(p, "VORLA-W.APP");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(escaped(*file), escaped(NAME_LINE + "HANDLE -\xFE Handle\r\n"));
}

TEST(FormRedrawE2e, SuspendInAFormGivesTheTerminalBackAndResumeRedrawsItWhole) {
  PtyProgram p;
  half_way_through_an_answer(p);
  ASSERT_FALSE(HasFatalFailure());
  suspend_and_expect_the_terminal_back(p);
  ASSERT_FALSE(HasFatalFailure());

  p.view_write(JUNK);
  p.kill(SIGCONT);
  wait_for_screen(p, form_with("Ha"), 14, 14);
  ASSERT_FALSE(HasFatalFailure());
  const auto resumed = p.modes_now();
  ASSERT_TRUE(resumed.has_value());
  EXPECT_EQ(resumed->c_lflag & (ICANON | ECHO), 0u);

  finish_handle_and_check_file(p);
}

TEST(FormRedrawE2e, AResizeInAFormRedrawsItWhole) {
  PtyProgram p;
  half_way_through_an_answer(p);
  ASSERT_FALSE(HasFatalFailure());

  // Only a redraw in full puts back what the junk covered.
  p.view_write(JUNK);
  p.resize(100, 30);
  wait_for_screen(p, form_with("Ha"), 14, 14);
  ASSERT_FALSE(HasFatalFailure());

  p.view_write(JUNK);
  p.resize(80, 25);
  wait_for_screen(p, form_with("Ha"), 14, 14);
  ASSERT_FALSE(HasFatalFailure());

  finish_handle_and_check_file(p);
}

TEST(FormRedrawE2e, ASmallTerminalShowsTheNoticeAndTheFormComesBackAsItWas) {
  PtyProgram p;
  half_way_through_an_answer(p);
  ASSERT_FALSE(HasFatalFailure());

  p.resize(79, 25);
  ASSERT_TRUE(p.wait_until([&] {
    const std::string top = p.row_text(1);
    return top.find("80x25") != std::string::npos && top.find("79x25") != std::string::npos;
  })) << p.screen_text();

  // Keys typed while the form cannot be seen reach nothing.
  ASSERT_TRUE(p.send_and_wait_read("nd"));
  p.resize(60, 20);
  ASSERT_TRUE(p.wait_until([&] {
    const std::string top = p.row_text(1);
    return top.find("80x25") != std::string::npos && top.find("60x20") != std::string::npos;
  })) << p.screen_text();
  EXPECT_EQ(p.screen_text().find("Real Full Name"), std::string::npos) << p.screen_text();

  p.resize(80, 25);
  wait_for_screen(p, form_with("Ha"), 14, 14);
  ASSERT_FALSE(HasFatalFailure());

  type_and_wait_for_echo(p, 12, 14, "ndle", U"Handle");
  ASSERT_FALSE(HasFatalFailure());
  enter_and_wait_for_cursor(p, 9, 15);
  ASSERT_FALSE(HasFatalFailure());
  p.send("\x03");
  const ExitStatus st = p.wait_exit();
  ASSERT_TRUE(st.exited) << st.describe();
  EXPECT_EQ(st.code, 255);
  const auto file = file_bytes(p, "VORLA-W.APP");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(escaped(*file), escaped(NAME_LINE + "HANDLE -\xFE Handle\r\n"));
}

}  // namespace
}  // namespace vorla::e2e
