// The program in a pseudo-terminal against what a careless user or a hostile
// one can do: names in the working directory that are no regular file of
// its own, a second copy on the same form, signals nobody expects, input
// that is no key, keys typed late, windows far too small.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/e2e_helpers.h"
#include "e2e/vterm_harness.h"
#include "images/images.h"
#include "support/temp_dir.h"

namespace vorla::e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string HANDLE_LINE = "HANDLE -\xFE Handle\r\n";

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Lets the given time pass while the program's output is read. The gap is
// itself what such a test is about (a key typed late), not a wait for the
// program.
void let_time_pass(PtyProgram& p, int ms) {
  p.wait_until([] { return false; }, ms);
}

// ---- answer files that are no regular file -------------------------------------------

TEST(HostileE2e, ARegularFileOfTheFormsNameIsReplaced) {
  PtyProgram p;
  write_file(p.dir() / "VORLA-W.APP", "an earlier run\r\n");
  open_writer_form(p);
  ASSERT_FALSE(HasFatalFailure());
  p.send("\x03");
  const ExitStatus st = p.wait_exit();
  ASSERT_TRUE(st.exited) << st.describe();
  EXPECT_EQ(st.code, 255);
  EXPECT_EQ(file_bytes(p, "VORLA-W.APP"), std::optional<std::string>(""));
}

enum class Entry { LinkOutside, DanglingLink, HardLink, Fifo, Socket };

const char* name_of(Entry e) {
  constexpr const char* names[] = {"LinkOutside", "DanglingLink", "HardLink", "Fifo", "Socket"};
  return names[static_cast<int>(e)];
}
void PrintTo(Entry e, std::ostream* os) { *os << name_of(e); }

class NoRegularFileE2e : public testing::TestWithParam<Entry> {};

// The create fails at once with access denied, over the form, and what has
// the name, and what a link points at (or the other name of a hard link),
// stay exactly as they were.
TEST_P(NoRegularFileE2e, TheCreateFailsWithAccessDeniedAndLeavesItAsItWas) {
  const Entry entry = GetParam();
  // A directory of the test's own, outside the program's, removed at the end.
  test::TempDir outside("vorla-outside");
  const fs::path target = outside.path() / "precious.txt";
  PtyProgram p;
  const fs::path name = p.dir() / "VORLA-W.APP";
  int socket_fd = -1;
  switch (entry) {
    case Entry::LinkOutside:
      write_file(target, "precious\r\n");
      fs::create_symlink(target, name);
      break;
    case Entry::DanglingLink:
      fs::create_symlink(target, name);
      break;
    case Entry::HardLink:
      write_file(target, "precious\r\n");
      fs::create_hard_link(target, name);
      break;
    case Entry::Fifo:
      ASSERT_EQ(mkfifo(name.c_str(), 0666), 0) << std::strerror(errno);
      break;
    case Entry::Socket: {
      socket_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      ASSERT_GE(socket_fd, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      ASSERT_LT(name.string().size(), sizeof addr.sun_path);
      std::strncpy(addr.sun_path, name.c_str(), sizeof addr.sun_path - 1);
      ASSERT_EQ(bind(socket_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0)
          << std::strerror(errno);
      ASSERT_EQ(listen(socket_fd, 1), 0);
      break;
    }
  }
  const auto type_before = fs::symlink_status(name).type();

  wait_for_menu(p);
  ASSERT_FALSE(HasFatalFailure());
  const auto enter_at = Clock::now();
  p.send("\r");
  const ExitStatus st = p.wait_exit(15000);
  const double seconds = std::chrono::duration<double>(Clock::now() - enter_at).count();
  if (socket_fd >= 0) close(socket_fd);
  ASSERT_TRUE(st.ended) << "still running; the screen:\n" << p.screen_text();
  EXPECT_LT(seconds, 1.0);
  ASSERT_TRUE(st.exited) << st.describe();
  EXPECT_EQ(st.code, 5);
  EXPECT_TRUE(p.wait_for_text("Runtime error 005 at ", 13)) << p.screen_text();
  EXPECT_NE(p.row_text(10).find("VORLA WRITER / SUPPLIER FORM"), std::string::npos)
      << p.screen_text();
  expect_modes_back(p);

  EXPECT_EQ(fs::symlink_status(name).type(), type_before);
  switch (entry) {
    case Entry::LinkOutside:
      EXPECT_EQ(fs::read_symlink(name), target);
      EXPECT_EQ(read_file(target), std::optional<std::string>("precious\r\n"));
      break;
    case Entry::DanglingLink:
      EXPECT_EQ(fs::read_symlink(name), target);
      EXPECT_FALSE(fs::exists(fs::symlink_status(target))) << "a file was made through the link";
      break;
    case Entry::HardLink:
      EXPECT_EQ(read_file(target), std::optional<std::string>("precious\r\n"));
      EXPECT_EQ(read_file(name), std::optional<std::string>("precious\r\n"));
      break;
    case Entry::Fifo:
    case Entry::Socket:
      break;
  }
  EXPECT_EQ(files_in(p), std::vector<std::string>{"VORLA-W.APP"});
}

INSTANTIATE_TEST_SUITE_P(Entries, NoRegularFileE2e,
                         testing::Values(Entry::LinkOutside, Entry::DanglingLink, Entry::HardLink,
                                         Entry::Fifo, Entry::Socket),
                         [](const auto& param_info) {
                           return std::string(name_of(param_info.param));
                         });

// ---- two copies in one directory ------------------------------------------------------

struct CourierField {
  int x;
  int y;
  std::string_view label;
  std::string_view answer;
};
constexpr CourierField COURIER_FIELDS[] = {
    {20, 13, "NAME -\xFE", "Cy"},
    {12, 14, "HANDLE -\xFE", "Cour"},
    {9, 15, "AGE -\xFE", "19"},
    {14, 16, "VOICE -\xFE", "555"},
    {16, 17, "LOCATION -\xFE", "Here"},
    {37, 18, "DATA LINES -\xFE", "2"},
    {28, 19, "MODEM -\xFE", "V.34"},
    {32, 20, "Call LD -\xFE", "Y"},
    {7, 22, "USER REFERANCE 1 -\xFE", "R1"},
    {7, 23, "USER REFERANCE 2 -\xFE", "R2"},
    {18, 24, "PHREAK -\xFE", "N"},
};

TEST(HostileE2e, ASecondCopyCannotTakeTheFormTheFirstIsFilling) {
  // The first copy's first line is longer than the file's buffer, so part of
  // it is on disk while the second copy tries.
  const std::string long_name(126, 'x');
  const std::string first_line = "NAME -\xFE " + long_name + "\r\n";
  PtyProgram first;
  open_writer_form(first);
  ASSERT_FALSE(HasFatalFailure());
  first.send(long_name);
  ASSERT_TRUE(first.wait_until([&] { return first.cursor() == std::make_pair(66, 14); }))
      << first.screen_text();
  enter_and_wait_for_cursor(first, 12, 14);
  ASSERT_FALSE(HasFatalFailure());
  const fs::path file = first.dir() / "VORLA-W.APP";
  ASSERT_EQ(read_file(file), std::optional<std::string>(first_line.substr(0, 128)));

  // The second copy, in the same directory, fills the courier form...
  PtyOptions o;
  o.argv = {"sh", "-c", "cd \"$1\" && exec \"$0\"", PtyProgram::built_program(),
            first.dir().string()};
  PtyProgram second(o);
  wait_for_menu(second);
  ASSERT_FALSE(HasFatalFailure());
  second.send(DOWN);
  wait_for_menu(second, COURIER);
  ASSERT_FALSE(HasFatalFailure());
  second.send("\r");
  std::string courier_file;
  for (size_t i = 0; i < std::size(COURIER_FIELDS); ++i) {
    const CourierField& f = COURIER_FIELDS[i];
    ASSERT_TRUE(second.wait_until([&] { return second.cursor() == std::make_pair(f.x, f.y); }))
        << "field " << i + 1 << "\n"
        << second.screen_text();
    second.send(std::string(f.answer) + "\r");
    courier_file += std::string(f.label) + std::string(f.answer) + "\r\n";
  }
  wait_for_menu(second);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(read_file(first.dir() / "VORLA-C.app"), std::optional<std::string>(courier_file));

  // ... but the writer form, which the first copy has open, is refused.
  second.send("\r");
  const ExitStatus refused = second.wait_exit();
  ASSERT_TRUE(refused.exited) << refused.describe();
  EXPECT_EQ(refused.code, 5);
  EXPECT_TRUE(second.wait_for_text("Runtime error 005 at ", 13)) << second.screen_text();
  EXPECT_EQ(read_file(file), std::optional<std::string>(first_line.substr(0, 128)))
      << "the second copy touched the first one's file";

  // The first copy goes on as if nothing had happened.
  type_and_wait_for_echo(first, 12, 14, "Handle", U"Handle");
  ASSERT_FALSE(HasFatalFailure());
  enter_and_wait_for_cursor(first, 9, 15);
  ASSERT_FALSE(HasFatalFailure());
  first.send("\x03");
  const ExitStatus st = first.wait_exit();
  ASSERT_TRUE(st.exited) << st.describe();
  EXPECT_EQ(st.code, 255);
  EXPECT_EQ(escaped(read_file(file).value_or("(none)")), escaped(first_line + HANDLE_LINE));
}

// ---- signals ---------------------------------------------------------------------------

class KillingSignalE2e : public testing::TestWithParam<int> {};

// Every signal whose default action would kill the program ends it the way
// SIGTERM does: the answers written out, the terminal given back, 128 + n.
TEST_P(KillingSignalE2e, EndsLikeSigterm) {
  const int sig = GetParam();
  PtyProgram p;
  half_way_through_an_answer(p);
  ASSERT_FALSE(HasFatalFailure());
  const size_t shown = p.output().size();
  const auto sent_at = Clock::now();
  p.kill(sig);
  const ExitStatus st = p.wait_exit();
  const double seconds = std::chrono::duration<double>(Clock::now() - sent_at).count();
  ASSERT_TRUE(st.ended);
  EXPECT_LT(seconds, 1.0);
  ASSERT_TRUE(st.exited) << st.describe();
  EXPECT_EQ(st.code, 128 + sig);
  expect_modes_back(p);
  EXPECT_NE(p.output().find(RESTORE, shown), std::string::npos);
  EXPECT_EQ(escaped(file_bytes(p, "VORLA-W.APP").value_or("(none)")), escaped(NAME_LINE));
}

INSTANTIATE_TEST_SUITE_P(Signals, KillingSignalE2e,
                         testing::Values(SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                                         SIGPWR, SIGSYS, SIGSTKFLT, SIGTRAP),
                         [](const auto& param_info) {
                           return std::string(sigabbrev_np(param_info.param));
                         });

TEST(HostileE2e, SigpipeAndSigxfszAreIgnored) {
  PtyProgram p;
  half_way_through_an_answer(p);
  ASSERT_FALSE(HasFatalFailure());
  p.kill(SIGPIPE);
  p.kill(SIGXFSZ);
  type_and_wait_for_echo(p, 12, 14, "ndle", U"Handle");
  ASSERT_FALSE(HasFatalFailure());
  enter_and_wait_for_cursor(p, 9, 15);
  ASSERT_FALSE(HasFatalFailure());
  p.send("\x03");
  const ExitStatus st = p.wait_exit();
  ASSERT_TRUE(st.exited) << st.describe();
  EXPECT_EQ(st.code, 255);
  EXPECT_EQ(escaped(file_bytes(p, "VORLA-W.APP").value_or("(none)")),
            escaped(NAME_LINE + HANDLE_LINE));
}

// A crash still writes out the lines answered, and gives the shell a row of
// its own after putting the terminal back.
TEST(HostileE2e, ACrashWritesOutTheAnswersAndEndsItsRow) {
  for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) {
    SCOPED_TRACE(strsignal(sig));
    PtyProgram p;
    half_way_through_an_answer(p);
    ASSERT_FALSE(HasFatalFailure());
    const size_t shown = p.output().size();
    crash_and_expect_the_modes_back(p, sig);
    ASSERT_FALSE(HasFatalFailure());
    // The terminal given back, then CR LF (the terminal adds a CR to an LF).
    const std::string& out = p.output();
    size_t at = out.find(RESTORE, shown);
    ASSERT_NE(at, std::string::npos) << escaped(out.substr(shown));
    at += std::strlen(RESTORE);
    EXPECT_EQ(out.substr(at, 1), "\r") << escaped(out.substr(shown));
    while (at < out.size() && out[at] == '\r') ++at;
    EXPECT_EQ(out.substr(at, 1), "\n") << escaped(out.substr(shown));
    EXPECT_EQ(escaped(file_bytes(p, "VORLA-W.APP").value_or("(none)")), escaped(NAME_LINE));
  }
}

// ---- input that gives no key ----------------------------------------------------------

// Waits for the wave's highlight to move `moves` times.
::testing::AssertionResult wave_moves_on(PtyProgram& p, int moves) {
  int seen = 0;
  int last = wave_lit_column(p);
  const bool ok = p.wait_until([&] {
    const int now = wave_lit_column(p);
    if (now != 0 && now != last) {
      ++seen;
      last = now;
    }
    return seen >= moves;
  });
  if (ok) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the wave stopped; the screen:\n" << p.screen_text();
}

TEST(HostileE2e, InputThatGivesNoKeyLeavesTheWaveRunning) {
  PtyProgram p;
  wait_for_menu(p);
  ASSERT_FALSE(HasFatalFailure());
  p.send("\x1b");
  ASSERT_TRUE(p.wait_until([&] { return wave_lit_column(p) != 0; })) << p.screen_text();
  for (std::string_view junk : {
           std::string_view("\xE2\x82\xAC"),  // the euro sign: no CP437 code
           std::string_view("\x1b[99~"),      // no such key
           std::string_view("\xFF\xFE\x80"),  // invalid UTF-8
           std::string_view("\x1b[200~"),     // a paste bracket
       }) {
    SCOPED_TRACE(escaped(junk));
    p.send(junk);
    ASSERT_TRUE(wave_moves_on(p, 3));
    ASSERT_FALSE(p.status().ended) << p.status().describe();
  }
  // A real key still ends it.
  p.send("q");
  ASSERT_TRUE(p.wait_until([&] { return credit_colour(p).has_value(); })) << p.screen_text();
  const ExitStatus st = p.wait_exit();
  ASSERT_TRUE(st.exited) << st.describe();
  EXPECT_EQ(st.code, 0);
  expect_modes_back(p);
}

// Input from a pipe instead of a terminal: the byte 3 is the Ctrl-Break,
// during the wave too.
TEST(HostileE2e, TheByte3WithoutATerminalIsABreakDuringTheWave) {
  test::TempDir outside("vorla-outside");
  const fs::path fifo = outside.path() / "keys";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  // Held open for writing (and reading, so that opening does not block)
  // for the whole test: the program's input never ends.
  const int keys = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(keys, 0) << std::strerror(errno);
  PtyOptions o;
  o.argv = {"sh", "-c", "exec \"$0\" < \"$1\"", PtyProgram::built_program(), fifo.string()};
  PtyProgram p(o);
  auto type = [&](std::string_view bytes) {
    ASSERT_EQ(write(keys, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  };
  wait_for_menu(p);
  ASSERT_FALSE(HasFatalFailure());
  type("\x1b");
  ASSERT_TRUE(p.wait_until([&] { return wave_lit_column(p) != 0; })) << p.screen_text();
  type("\x03");
  const ExitStatus st = p.wait_exit();
  close(keys);
  ASSERT_TRUE(st.exited) << st.describe();
  EXPECT_EQ(st.code, 255);
  EXPECT_NE(cell_stream(p).find("^C"), std::string::npos) << p.screen_text();
  EXPECT_FALSE(credit_colour(p).has_value()) << "the credit came: the wave took the break as a key";
}

// ---- keys typed late -----------------------------------------------------------------

TEST(HostileE2e, CtrlJASecondAfterAnEnterIsAnEnterOfItsOwn) {
  PtyProgram p;
  open_writer_form(p);
  ASSERT_FALSE(HasFatalFailure());
  type_and_wait_for_echo(p, 20, 13, "Jo", U"Jo");
  ASSERT_FALSE(HasFatalFailure());
  enter_and_wait_for_cursor(p, 12, 14);
  ASSERT_FALSE(HasFatalFailure());
  let_time_pass(p, 1000);
  p.send("\n");  // Ctrl-J: an empty handle
  ASSERT_TRUE(p.wait_until([&] { return p.cursor() == std::make_pair(9, 15); }))
      << "the cursor is at " << where(p.cursor().first, p.cursor().second) << "\n"
      << p.screen_text();
  p.send("\x03");
  const ExitStatus st = p.wait_exit();
  ASSERT_TRUE(st.exited) << st.describe();
  EXPECT_EQ(st.code, 255);
  EXPECT_EQ(escaped(file_bytes(p, "VORLA-W.APP").value_or("(none)")),
            escaped(NAME_LINE + "HANDLE -\xFE \r\n"));
}

// ---- windows far too small -------------------------------------------------------------

TEST(HostileE2e, TheSmallTerminalNoticeWrapsToTheWindow) {
  PtyOptions o;
  o.cols = 40;
  o.rows = 10;
  PtyProgram p(o);
  auto rows_show = [&](const std::vector<std::string>& rows) {
    for (size_t i = 0; i < rows.size(); ++i) {
      const std::string want = rows[i] + std::string(p.cols() - rows[i].size(), ' ');
      if (p.row_text(static_cast<int>(i) + 1) != want) return false;
    }
    return p.row_text(static_cast<int>(rows.size()) + 1) == std::string(p.cols(), ' ');
  };
  const std::vector<std::string> at_40 = {
      "vorla-apply needs an 80x25 terminal;", "this one is 40x10.",
      "Make the window 40 columns wider and 15", "rows taller."};
  EXPECT_TRUE(p.wait_until([&] { return rows_show(at_40); })) << p.screen_text();

  p.resize(20, 10);
  const std::vector<std::string> at_20 = {"vorla-apply needs an", "80x25 terminal; this",
                                          "one is 20x10.",        "Make the window 60",
                                          "columns wider and 15", "rows taller."};
  EXPECT_TRUE(p.wait_until([&] { return rows_show(at_20); })) << p.screen_text();

  p.resize(80, 25);
  wait_for_menu(p);
  ASSERT_FALSE(HasFatalFailure());
  p.send("\x03");
  const ExitStatus st = p.wait_exit();
  ASSERT_TRUE(st.exited) << st.describe();
  EXPECT_EQ(st.code, 255);
  expect_modes_back(p);
}

}  // namespace
}  // namespace vorla::e2e
