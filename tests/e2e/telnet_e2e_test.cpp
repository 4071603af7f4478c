// The program as a telnet service: behind systemd-socket-activate on a
// loopback port, one copy per caller, each caller a telnet client read
// through libvterm; a caller using Debian's own telnet program in a
// pseudo-terminal; and the program as a BBS door on an inherited socket.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "e2e/e2e_helpers.h"
#include "e2e/telnet_client.h"
#include "e2e/vterm_harness.h"
#include "images/images.h"
#include "support/temp_dir.h"

namespace vorla::e2e {
namespace {

namespace fs = std::filesystem;

// Plain chars, so they can be joined with std::string literals.
constexpr char IAC = '\xFF';
constexpr char WILL = '\xFB';
constexpr char DO = '\xFD';
constexpr char SB = '\xFA';
constexpr char SE = '\xF0';

std::string command(char verb, int opt) { return {IAC, verb, static_cast<char>(opt)}; }

// One caller of a fresh server.
struct Call {
  // Declared before client, so the server listens before connect is called and is destroyed after
  // the client has hung up.
  TelnetServer server;
  TelnetClient client;
  explicit Call(TelnetClientOptions options, std::vector<std::string> args = {})
      : server(std::move(args)), client(server.connect(), std::move(options)) {}
};

// A caller that names itself ansi-bbs and reads the screen as CP437.
TelnetClientOptions bbs_client() {
  TelnetClientOptions o;
  o.terminal_type = "ansi-bbs";
  o.cp437 = true;
  return o;
}

// True if any byte is 0x80 or above. UTF-8 text passes too, so the CP437 case below also rules out
// the UTF-8 block glyphs.
bool has_high_bytes(const std::string& s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

// ---- the first screen, by terminal type --------------------------------------------------

struct TypeCase {
  const char* name;
  std::optional<std::string> type;  // none: the client refuses to say
  bool negotiate;                   // false: the client answers nothing at all
  bool cp437;                       // what the program must send
};

class TelnetTypes : public ::testing::TestWithParam<TypeCase> {};

// Parameterized over the terminal type the client gives, if any, and whether it negotiates at all.
// cp437 is both how the client reads and what the program must send.
TEST_P(TelnetTypes, MenuInTheRightCharacters) {
  const TypeCase& c = GetParam();
  TelnetClientOptions o;
  o.terminal_type = c.type;
  o.negotiate = c.negotiate;
  o.cp437 = c.cp437;
  Call call(o);
  wait_for_menu(call.client);
  ASSERT_FALSE(HasFatalFailure());

  const std::string& out = call.client.output();
  if (c.cp437) {
    EXPECT_TRUE(has_high_bytes(out));
    EXPECT_EQ(out.find("\xE2\x96"), std::string::npos) << "UTF-8 block glyphs sent";
  } else {
    EXPECT_NE(out.find("\xE2\x96"), std::string::npos) << "no UTF-8 block glyphs";
  }
  // What the program asked for: it offers ECHO and SGA, BINARY both ways,
  // asks for the window size and the terminal type, and asks the type once.
  const std::string& cmds = call.client.commands();
  // Each command must appear somewhere in the raw command log, in any order and any number of
  // times.
  for (const std::string& want : {command(WILL, 1), command(WILL, 3), command(WILL, 0),
                                  command(DO, 0), command(DO, 31), command(DO, 24)})
    EXPECT_NE(cmds.find(want), std::string::npos) << escaped(want) << " in " << escaped(cmds);
  // The type is expected to be asked for only when the client will give one and negotiates; a
  // client that refuses or stays silent must never be asked.
  EXPECT_EQ(call.client.type_requests(), c.type && c.negotiate ? 1 : 0);
}

// Only the xterm type expects UTF-8; the ANSI types and the callers that give no type all expect
// CP437.
INSTANTIATE_TEST_SUITE_P(Telnet, TelnetTypes,
                         ::testing::Values(TypeCase{"ansi_bbs", "ansi-bbs", true, true},
                                           TypeCase{"ANSI", "ANSI", true, true},
                                           TypeCase{"xterm", "xterm-256color", true, false},
                                           TypeCase{"refuses_to_say", std::nullopt, true, true},
                                           TypeCase{"says_nothing_at_all", std::nullopt, false,
                                                    true}),
                         [](const auto& test) { return std::string(test.param.name); });

// The window size comes from NAWS: too small a window gets the notice
// instead of the screen, and a later NAWS that makes room redraws it all.
TEST(TelnetE2e, WindowSizeFromNawsAndResizes) {
  // An 80x24 window is one row short of the 80x25 the program needs.
  TelnetClientOptions o = bbs_client();
  o.cols = 80;
  o.rows = 24;
  Call call(o);
  TelnetClient& c = call.client;
  EXPECT_TRUE(c.wait_for_text("needs an 80x25 terminal; this one is 80x24", 1)) << c.screen_text();
  // resize sends a fresh NAWS of 100x30, which is room enough, so the menu must then appear.
  c.resize(100, 30);
  wait_for_menu(c);
}

// ---- forms -----------------------------------------------------------------------------------

TEST(TelnetE2e, AWholeFormByteExactWithA255Typed) {
  Call call(bbs_client());
  TelnetClient& c = call.client;
  open_writer_form(c);
  ASSERT_FALSE(HasFatalFailure());
  // Raw CP437 both ways: 255 (doubled on the line) and 130 are typed as
  // themselves; 255 shows as a blank.
  const Answer answers[] = {
      {"A\xFF"
       "B",
       U"A B",
       "A\xFF"
       "B"},
      {"Zed", U"Zed", "Zed"},
      {"42", U"42", "42"},
      {"555", U"555", "555"},
      {"caf\x82", U"café", "caf\x82"},
      {"PC", U"PC", "PC"},
      {"", U"", ""},
      {"B1", U"B1", "B1"},
      {"B2", U"B2", "B2"},
      {"B3", U"B3", "B3"},
      {"texts", U"texts", "texts"},
  };
  // Answers every field. Each Answer holds what is typed, what the screen shows, and the bytes
  // expected_file builds the file from.
  answer_fields(c, WRITER_FIELDS, answers, 0, std::size(WRITER_FIELDS));
  ASSERT_FALSE(HasFatalFailure());
  // Each copy runs in the server's temporary directory, so the program's file lands there.
  const auto file = read_file(call.server.dir() / "VORLA-W.APP");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(escaped(*file), escaped(expected_file(WRITER_FIELDS, answers)));

  // ESC leaves: the joining screen, the wave, a key, the end.
  c.send("\x1b");
  // ESC leads to the wave screen; a nonzero lit column shows the wave is running, and a key then
  // ends the program with 0.
  ASSERT_TRUE(c.wait_until([&] { return wave_lit_column(c) != 0; })) << c.screen_text();
  c.send(" ");
  EXPECT_EQ(call.server.wait_exit(0), 0);
  EXPECT_TRUE(c.wait_closed());
}

// ---- ends --------------------------------------------------------------------------------------

enum class End { Byte3, InterruptProcess, Break, HangUp, Reset, Terminate };

struct EndCase {
  const char* name;
  End end;
  int code;
};

class TelnetEnds : public ::testing::TestWithParam<EndCase> {};

// Three fields are answered and a fourth is half typed. However the call ends, the file must hold
// exactly the three finished answers.
TEST_P(TelnetEnds, MidFormKeepsTheAnswers) {
  const EndCase& e = GetParam();
  Call call(bbs_client());
  TelnetClient& c = call.client;
  open_writer_form(c);
  ASSERT_FALSE(HasFatalFailure());
  const Answer answers[] = {{"Jo", U"Jo", "Jo"}, {"JJ", U"JJ", "JJ"}, {"12", U"12", "12"}};
  answer_fields(c, WRITER_FIELDS, answers, 0, std::size(answers));
  ASSERT_FALSE(HasFatalFailure());
  type_and_wait_for_echo(c, 14, 16, "555-", U"555-");  // half an answer
  ASSERT_FALSE(HasFatalFailure());

  switch (e.end) {
    case End::Byte3:
      c.send("\x03");
      break;
    case End::InterruptProcess:
      c.interrupt();
      break;
    case End::Break:
      c.brk();
      break;
    case End::HangUp:
      c.hang_up();
      break;
    case End::Reset:
      c.hang_up(true);
      break;
    case End::Terminate:  // the service is stopped
      // SIGTERM goes to the copy itself, not to the activator; the program must then close the
      // connection.
      kill(call.server.copies().at(0).pid, SIGTERM);
      EXPECT_TRUE(c.wait_closed());
      break;
  }
  // After a hang-up no screen can be read, so the test bounds how long the copy lingers: it must
  // be gone within a second.
  if (e.end == End::HangUp || e.end == End::Reset) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(call.server.wait_gone(0, 1000)) << "the copy is still there after 1 s";
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(1));
  } else if (e.end != End::Terminate) {
    // Byte 3, IAC IP and IAC BRK must all show ^C on the screen before the program closes the
    // connection.
    ASSERT_TRUE(c.wait_until([&] { return cell_stream(c).find("^C") != std::string::npos; }))
        << c.screen_text();
    EXPECT_TRUE(c.wait_closed());
  }
  EXPECT_EQ(call.server.wait_exit(0), e.code);
  const auto file = read_file(call.server.dir() / "VORLA-W.APP");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(escaped(*file), escaped(expected_file(std::span(WRITER_FIELDS).first(3), answers)));
}

// The exit codes the activator must report for each way of ending.
INSTANTIATE_TEST_SUITE_P(Telnet, TelnetEnds,
                         ::testing::Values(EndCase{"byte_3", End::Byte3, 255},
                                           EndCase{"iac_ip", End::InterruptProcess, 255},
                                           EndCase{"iac_brk", End::Break, 255},
                                           EndCase{"hang_up", End::HangUp, 129},
                                           EndCase{"reset", End::Reset, 129},
                                           EndCase{"sigterm", End::Terminate, 143}),
                         [](const auto& test) { return std::string(test.param.name); });

// The wave runs until a key is pressed: telnet commands, a negotiation and
// a new window size are no key.
TEST(TelnetE2e, CommandsDuringTheWaveAreNoKey) {
  Call call(bbs_client());
  TelnetClient& c = call.client;
  wait_for_menu(c);
  c.send("\x1b");
  ASSERT_TRUE(c.wait_until([&] { return wave_lit_column(c) != 0; })) << c.screen_text();
  const std::string commands = std::string{IAC, '\xF1'} +          // NOP
                               std::string{IAC, '\xF6'} +          // AYT
                               std::string{IAC, '\xF9'} +          // GA
                               command(WILL, 39) + command(DO, 5)  // options refused
                               + std::string{IAC, SB, 31, 0, 80, 0, 25, IAC, SE} +
                               std::string{IAC, SB, 39, 1, 2, 3, IAC, SE};
  // Sent raw so the doubling in send leaves the IAC bytes alone; the set includes a NAWS of 80x25
  // and a subnegotiation for option 39.
  c.send_raw(commands);
  // The wave goes on for a while: its highlight moves on twice.
  for (int step = 0; step < 2; ++step) {
    const int lit = wave_lit_column(c);
    ASSERT_TRUE(c.wait_until([&] { return wave_lit_column(c) != 0 && wave_lit_column(c) != lit; }))
        << "the wave stopped: " << c.screen_text();
  }
  // No exit code has been logged yet, so the copy is still running after all those commands.
  EXPECT_FALSE(call.server.copies().at(0).code.has_value()) << "the program ended";
  c.send("k");
  EXPECT_EQ(call.server.wait_exit(0), 0);
}

TEST(TelnetE2e, TwoCallersAtOnceEachInADirectoryOfItsOwn) {
  // With --session-dir ".", each copy must make a directory of its own under the server's
  // directory; the test checks this by counting exactly two.
  TelnetServer server({"--session-dir", "."});
  TelnetClient first(server.connect(), bbs_client());
  TelnetClientOptions utf8;
  TelnetClient second(server.connect(), utf8);
  wait_for_menu(first);
  wait_for_menu(second);
  ASSERT_FALSE(HasFatalFailure());
  first.send("\r");
  second.send("\r");
  wait_for_screen(first, fresh_page(WRITER_FORM_SCREEN), 20, 13);
  wait_for_screen(second, fresh_page(WRITER_FORM_SCREEN), 20, 13);
  ASSERT_FALSE(HasFatalFailure());
  std::vector<std::string> typed[2];
  std::vector<Answer> answers[2];
  for (int who = 0; who < 2; ++who)
    for (int i = 0; i < 11; ++i)
      typed[who].push_back((who == 0 ? "first " : "second ") + std::to_string(i));
  std::vector<std::u32string> shown[2];
  for (int who = 0; who < 2; ++who) {
    // Widening each char to char32_t gives the screen form, because the typed strings are ASCII.
    for (const std::string& t : typed[who]) shown[who].emplace_back(t.begin(), t.end());
    for (int i = 0; i < 11; ++i) {
      // The number fields take digits only.
      const bool number = WRITER_FIELDS[i].label == std::string_view("AGE -\xFE");
      if (number) {
        typed[who][i] = std::to_string(20 + who);
        shown[who][i] = std::u32string(typed[who][i].begin(), typed[who][i].end());
      }
    }
    for (int i = 0; i < 11; ++i)
      answers[who].push_back({typed[who][i], shown[who][i], typed[who][i]});
  }
  // Answer by answer, in turns.
  for (size_t i = 0; i < 11; ++i) {
    answer_fields(first, WRITER_FIELDS, answers[0], i, i + 1);
    answer_fields(second, WRITER_FIELDS, answers[1], i, i + 1);
    ASSERT_FALSE(HasFatalFailure());
  }
  std::vector<fs::path> dirs;
  for (const auto& e : fs::directory_iterator(server.dir())) dirs.push_back(e.path());
  ASSERT_EQ(dirs.size(), 2u);
  std::vector<std::string> files;
  for (const fs::path& d : dirs) {
    const auto f = read_file(d / "VORLA-W.APP");
    ASSERT_TRUE(f.has_value()) << d;
    files.push_back(*f);
  }
  const std::string want_first = expected_file(WRITER_FIELDS, answers[0]);
  const std::string want_second = expected_file(WRITER_FIELDS, answers[1]);
  // Directory order is unspecified, so either file may belong to either caller.
  EXPECT_TRUE((files[0] == want_first && files[1] == want_second) ||
              (files[1] == want_first && files[0] == want_second))
      << escaped(files[0]) << "\n"
      << escaped(files[1]);
}

TEST(TelnetE2e, IdleCallerIsLetGoWithANotice) {
  // --idle 3 makes the idle notice come soon; it is expected on row 25, and then the connection
  // closes with code 129.
  Call call(bbs_client(), {"--idle", "3"});
  TelnetClient& c = call.client;
  wait_for_menu(c);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(c.wait_for_text("idle", 25)) << c.screen_text();
  EXPECT_TRUE(c.wait_closed());
  EXPECT_EQ(call.server.wait_exit(0), 129);
}

// ---- Debian's own telnet ------------------------------------------------------------------------

TEST(TelnetE2e, DebiansTelnetThroughTheMenuAndAForm) {
  TelnetServer server;
  PtyOptions o;
  // The system's telnet program runs in a pseudo-terminal, so the test goes through a real
  // client's negotiation.
  o.argv = {"telnet", "127.0.0.1", std::to_string(server.port())};
  o.term = "xterm-256color";  // told as XTERM-256COLOR: UTF-8
  PtyProgram p(o);
  wait_for_menu(p);
  ASSERT_FALSE(HasFatalFailure());
  p.send(std::string(DOWN));
  wait_for_menu(p, COURIER);
  p.send("\x1b[A");  // Up
  wait_for_menu(p, WRITER);
  p.send("\r");
  wait_for_screen(p, fresh_page(WRITER_FORM_SCREEN), 20, 13);
  ASSERT_FALSE(HasFatalFailure());
  // é typed as UTF-8 shows as é, while the file must hold the CP437 byte 0x82 given as the third
  // string.
  const Answer answers[] = {
      {"Jo Example", U"Jo Example", "Jo Example"},
      {"Jox", U"Jox", "Jox"},
      {"33", U"33", "33"},
      {"555-0100", U"555-0100", "555-0100"},
      {"caf\xC3\xA9", U"café", "caf\x82"},
      {"PC", U"PC", "PC"},
      {"none", U"none", "none"},
      {"B1", U"B1", "B1"},
      {"B2", U"B2", "B2"},
      {"B3", U"B3", "B3"},
      {"texts", U"texts", "texts"},
  };
  answer_fields(p, WRITER_FIELDS, answers, 0, std::size(WRITER_FIELDS));
  ASSERT_FALSE(HasFatalFailure());
  const auto file = read_file(server.dir() / "VORLA-W.APP");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(escaped(*file), escaped(expected_file(WRITER_FIELDS, answers)));
  p.send("\x1b");
  ASSERT_TRUE(p.wait_until([&] { return wave_lit_column(p) != 0; })) << p.screen_text();
  p.send(" ");
  EXPECT_EQ(server.wait_exit(0), 0);
  // telnet exits on its own once the program closes the connection.
  EXPECT_TRUE(p.wait_exit().ended);  // telnet ends with the connection
}

// ---- a BBS door on an inherited socket (DOOR32.SYS comm type 2) ------------------------------

// The program started as a BBS starts a door: one end of a connected
// socket pair inherited as descriptor SOCKET_FD, named on line 2 of the
// drop file; standard input and output are not the caller. The test holds
// the other end, as the caller's client (the BBS has done the telnet
// negotiation already).
class Door {
 public:
  // A descriptor above the standard three.
  static constexpr int SOCKET_FD = 7;

  explicit Door(const std::string& minutes = "45", const std::string& emulation = "1") {
    std::ofstream(dir_.path() / "DOOR32.SYS", std::ios::binary)
        << "2\r\n"
        << SOCKET_FD << "\r\n38400\r\nA BBS\r\n12\r\nJo Example\r\nJox\r\n20\r\n"
        << minutes << "\r\n"
        << emulation << "\r\n1\r\n";
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
      throw std::runtime_error("socketpair");
    std::vector<std::string> argv = {PtyProgram::built_program(), "--door32", "DOOR32.SYS"};
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    const std::string workdir = dir_.path().string();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      // Standard input and output go to /dev/null, so the program can reach the caller only
      // through the socket.
      const int null = open("/dev/null", O_RDWR);
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      // dup2 does not copy close-on-exec, so descriptor 7 survives exec while sv[1] does not.
      dup2(sv[1], SOCKET_FD);  // without close-on-exec
      if (chdir(workdir.c_str()) != 0) _exit(126);
      execv(cargv[0], cargv.data());
      _exit(127);
    }
    // The parent drops the program's end, so the client sees end of file once the program exits.
    close(sv[1]);
    // The pidfd lets wait_exit wait for the exit with a timeout before reaping.
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    TelnetClientOptions o;
    // The BBS has negotiated already, so the client answers nothing and must receive no commands.
    o.negotiate = false;
    o.cp437 = true;
    client_ = std::make_unique<TelnetClient>(sv[0], o);
  }
  // A door never reaped by wait_exit is killed and reaped here; the client goes last, closing the
  // caller's end.
  ~Door() {
    if (!code_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (pidfd_ >= 0) close(pidfd_);
    client_.reset();
  }
  TelnetClient& client() { return *client_; }
  const fs::path& dir() const { return dir_.path(); }

  // The code is kept once reaped, so later calls return it; a death by signal becomes 128 plus the
  // signal number.
  std::optional<int> wait_exit(int timeout_ms = 15000) {
    if (code_) return code_;
    pollfd p{pidfd_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return std::nullopt;
    int st = 0;
    if (waitpid(pid_, &st, 0) != pid_) return std::nullopt;
    code_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return code_;
  }

 private:
  test::TempDir dir_{"vorla-door"};
  pid_t pid_ = -1;
  int pidfd_ = -1;
  std::optional<int> code_;
  std::unique_ptr<TelnetClient> client_;
};

TEST(Door32E2e, AFormOverTheInheritedSocketThenTheCallerHangsUp) {
  Door door;
  TelnetClient& c = door.client();
  wait_for_menu(c);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(escaped(c.commands()), "") << "the BBS did the negotiation";
  EXPECT_TRUE(has_high_bytes(c.output())) << "raw CP437";
  c.send("\r");
  wait_for_screen(c, fresh_page(WRITER_FORM_SCREEN), 20, 13);
  ASSERT_FALSE(HasFatalFailure());
  // 255 is typed as itself and shows as a blank, so "Jo \xFF" appears with two spaces after Jo
  // while the file keeps the byte.
  const Answer answers[] = {
      {"Jo \xFF", U"Jo  ", "Jo \xFF"},
      {"Jox", U"Jox", "Jox"},
      {"33", U"33", "33"},
      {"555", U"555", "555"},
      {"caf\x82", U"café", "caf\x82"},
      {"PC", U"PC", "PC"},
      {"", U"", ""},
      {"B1", U"B1", "B1"},
      {"B2", U"B2", "B2"},
      {"B3", U"B3", "B3"},
      {"texts", U"texts", "texts"},
  };
  answer_fields(c, WRITER_FIELDS, answers, 0, std::size(WRITER_FIELDS));
  ASSERT_FALSE(HasFatalFailure());
  const auto file = read_file(door.dir() / "VORLA-W.APP");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(escaped(*file), escaped(expected_file(WRITER_FIELDS, answers)));

  // The courier form, one answer typed, and the caller is gone.
  c.send(std::string(DOWN));
  wait_for_menu(c, COURIER);
  c.send("\r");
  // The courier form must put the cursor at (20, 13), where the writer form also starts.
  ASSERT_TRUE(c.wait_until([&] { return c.cursor() == std::make_pair(20, 13); }));
  type_and_wait_for_echo(c, 20, 13, "Cou Rier", U"Cou Rier");
  enter_and_wait_for_cursor(c, 12, 14);
  ASSERT_FALSE(HasFatalFailure());
  // Hanging up mid-form: the courier file must hold only the finished answer, and the writer file
  // must stay as it was.
  c.hang_up();
  EXPECT_EQ(door.wait_exit(), 129);
  EXPECT_EQ(read_file(door.dir() / "VORLA-C.app"), std::string("NAME -\xFE"
                                                               "Cou Rier\r\n"));
  EXPECT_EQ(read_file(door.dir() / "VORLA-W.APP"), file);
}

TEST(Door32E2e, AsciiOnlyCallerIsToldAndLetGo) {
  // With emulation 0 in the drop file, the caller must get a plain-text notice with no escape byte
  // at all, and the program must end with 0.
  Door door("45", "0");
  TelnetClient& c = door.client();
  EXPECT_TRUE(c.wait_closed());
  EXPECT_NE(c.output().find("needs an ANSI terminal"), std::string::npos) << c.output();
  EXPECT_EQ(c.output().find('\x1b'), std::string::npos) << "no ANSI for an ASCII caller";
  EXPECT_EQ(door.wait_exit(), 0);
}

TEST(Door32E2e, NoMinutesLeftEndsWithANotice) {
  // With zero minutes left, the program must end at once with the notice and code 129.
  Door door("0");
  TelnetClient& c = door.client();
  // On row 25; then the cursor goes to a fresh line for the BBS.
  EXPECT_TRUE(c.wait_closed());
  // Exact bytes: the cursor to row 25 column 1, attributes set, the line cleared, then the text.
  EXPECT_NE(c.output().find("\x1b[25;1H\x1b[0;37;40m\x1b[KYour time is up."), std::string::npos)
      << escaped(c.output());
  EXPECT_NE(c.screen_text().find("Your time is up."), std::string::npos) << c.screen_text();
  EXPECT_EQ(door.wait_exit(), 129);
}

}  // namespace
}  // namespace vorla::e2e
