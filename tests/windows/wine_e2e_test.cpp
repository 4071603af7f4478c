// The Windows program under wine, in a pseudo-terminal read by libvterm.
//
// Wine's console reads keys from the terminal as Windows console input
// records, but does not draw virtual terminal sequences: it would lay them
// out as text in its own cell buffer. So the program's output goes through a
// pipe (`| cat`) to the terminal, as bytes, and only its input is the wine
// console. What the console draws of those bytes is Windows's business.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e/e2e_helpers.h"
#include "e2e/telnet_client.h"
#include "e2e/vterm_harness.h"
#include "e2e/whole_run.h"
#include "images/images.h"
#include "support/temp_dir.h"

namespace vorla::e2e {
namespace {

// Runs a Windows program and its arguments under wine: input the wine
// console on the terminal, output a pipe to it. Ctrl-C reaches wine (the
// console's break) but not the `cat` that copies the output.
PtyOptions under_wine(std::vector<std::string> windows_argv) {
  PtyOptions o;
  o.argv = {"bash", "-c", "set -o pipefail; wine \"$@\" | (trap '' INT; exec cat)", "wine-run"};
  o.argv.insert(o.argv.end(), windows_argv.begin(), windows_argv.end());
  // Wine's console reads the terminal in the locale's character set.
  o.env = {"WINEPREFIX=" VORLA_WINE_PREFIX, "WINEDEBUG=-all", "LC_ALL=C.UTF-8"};
  return o;
}

// A first start of wine may take a few seconds.
constexpr int START_MS = 60000;

// Wine's server and its system processes, started here, away from any test's
// terminal: started from one, they would hold it open long after the program
// has ended. They stay a minute after the last wine program.
class WineE2e : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string env = "WINEPREFIX='" VORLA_WINE_PREFIX "' WINEDEBUG=-all ";
    // (Fails when a server runs already: then that one serves.)
    std::system((env + "wineserver -p60 </dev/null >/dev/null 2>&1").c_str());
    ASSERT_EQ(std::system((env + "wine cmd /c exit 0 </dev/null >/dev/null 2>&1").c_str()), 0);
  }
};

// Waits for the menu, and for wine's console to have the terminal: until it
// reads keys, the terminal's line editing would hold them (and echo them).
void wait_for_the_menu_under_wine(PtyProgram& p) {
  ASSERT_TRUE(p.wait_until([&] { return shows_menu(p, WRITER); }, START_MS))
      << menu_mismatch(p, WRITER) << "\n"
      << p.screen_text();
  // (A change of modes writes nothing, so it is looked for between short
  // reads of the output.)
  const auto raw = [&] {
    const auto modes = p.modes_now();
    return modes && !(modes->c_lflag & (ICANON | ECHO));
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(START_MS);
  while (!raw()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline)
        << "wine's console never took the terminal";
    p.wait_until([] { return false; }, 10);
  }
}

// The files the program left; wine keeps its own settings in the home
// directory (.config, .local), which is the program's directory here.
std::vector<std::string> program_files(const PtyProgram& p) {
  std::vector<std::string> names = files_in(p);
  std::erase_if(names, [](const std::string& n) { return n.starts_with('.'); });
  return names;
}

TEST_F(WineE2e, TheMenuAWholeFormAndTheFarewell) {
  PtyProgram p(under_wine({VORLA_WINDOWS_EXE}));
  wait_for_the_menu_under_wine(p);
  ASSERT_FALSE(HasFatalFailure());
  menu_form_and_farewell(
      p, [&] { return program_files(p); }, START_MS);
}

TEST_F(WineE2e, CtrlCInAFormIsTheBreakAndKeepsTheAnswersSoFar) {
  PtyProgram p(under_wine({VORLA_WINDOWS_EXE}));
  wait_for_the_menu_under_wine(p);
  ASSERT_FALSE(HasFatalFailure());
  break_in_the_writer_form(p, START_MS);
}

// Paths the ANSI code page cannot write (Greek, Cyrillic): the program takes
// its arguments as UTF-16, so both the drop file and the session directory
// are found.
constexpr const char* UNICODE_SESSIONS = "сеансы-Δ";
constexpr const char* UNICODE_DROP = "дроп-Δ.sys";

TEST_F(WineE2e, ADropFileNamedOutsideTheAnsiCodePageIsRead) {
  PtyOptions o = under_wine({});
  // An ASCII caller's drop file: the program says so and ends with 0.
  o.argv = {"bash",
            "-c",
            "printf '0\\r\\n0\\r\\n38400\\r\\nA BBS\\r\\n12\\r\\nJo Example\\r\\nJox\\r\\n"
            "20\\r\\n45\\r\\n0\\r\\n1\\r\\n' >\"$2\" && wine \"$1\" --door32 \"$2\" | cat",
            "wine-run",
            VORLA_WINDOWS_EXE,
            UNICODE_DROP};
  PtyProgram p(o);
  const ExitStatus st = p.wait_exit(START_MS);
  ASSERT_TRUE(st.exited) << st.describe();
  EXPECT_EQ(st.code, 0) << p.screen_text();
  EXPECT_TRUE(p.wait_for_text("needs an ANSI terminal", 0, 1000)) << p.screen_text();
}

TEST_F(WineE2e, ASessionDirectoryNamedOutsideTheAnsiCodePageTakesTheAnswers) {
  PtyOptions o = under_wine({});
  o.argv = {"bash",
            "-c",
            "set -o pipefail; mkdir \"$2\" && wine \"$1\" --session-dir \"$2\" | "
            "(trap '' INT; exec cat)",
            "wine-run",
            VORLA_WINDOWS_EXE,
            UNICODE_SESSIONS};
  PtyProgram p(o);
  wait_for_the_menu_under_wine(p);
  ASSERT_FALSE(HasFatalFailure());
  p.send("\r");
  wait_for_screen(p, fresh_page(WRITER_FORM_SCREEN), 20, 13);
  ASSERT_FALSE(HasFatalFailure());
  const Answer answers[] = {{"Ann", U"Ann", "Ann"}};
  answer_fields(p, WRITER_FIELDS, answers, 0, std::size(answers));
  ASSERT_FALSE(HasFatalFailure());
  p.send("\x03");
  const ExitStatus st = p.wait_exit(START_MS);
  ASSERT_TRUE(st.exited) << st.describe();
  EXPECT_EQ(st.code, 255);
  // One directory for the run under the parent, holding the answers.
  std::vector<std::filesystem::path> runs;
  for (const auto& entry : std::filesystem::directory_iterator(p.dir() / UNICODE_SESSIONS))
    runs.push_back(entry.path());
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_TRUE(std::filesystem::is_directory(runs[0]));
  EXPECT_EQ(escaped(read_file(runs[0] / "VORLA-W.APP").value_or("(none)")),
            escaped("NAME -\xFE Ann\r\n"));
  EXPECT_FALSE(file_bytes(p, "VORLA-W.APP").has_value());
}

// ---- a DOOR32 door on a Windows BBS ----------------------------------------------------

// The door as a Windows BBS runs it, under wine: a launcher (a Windows
// program) connects to the caller's side here, marks the socket inheritable,
// writes DOOR32.SYS with the socket's handle on line 2 and starts the
// program with handle inheritance. The caller reads raw CP437.
class WineDoor {
 public:
  WineDoor() {
    const std::filesystem::path& dir = temp_.path();
    std::ofstream(dir / "template.sys", std::ios::binary)
        << "2\r\nHANDLE\r\n38400\r\nA BBS\r\n12\r\nJo Example\r\nJox\r\n20\r\n45\r\n1\r\n1\r\n";
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("listen");
    std::vector<std::string> argv = {"wine",
                                     VORLA_WINDOWS_LAUNCHER,
                                     std::to_string(ntohs(addr.sin_port)),
                                     "template.sys",
                                     "DOOR32.SYS",
                                     VORLA_WINDOWS_EXE,
                                     "--door32",
                                     "DOOR32.SYS"};
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    std::vector<std::string> env = {"WINEPREFIX=" VORLA_WINE_PREFIX, "WINEDEBUG=-all",
                                    "LC_ALL=C.UTF-8", "HOME=" + dir.string(),
                                    std::string("PATH=") + std::getenv("PATH")};
    std::vector<char*> cenv;
    for (auto& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    const std::string workdir = dir.string();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      if (chdir(workdir.c_str()) != 0) _exit(126);
      execvpe(cargv[0], cargv.data(), cenv.data());
      _exit(127);
    }
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, START_MS) != 1) {
      close(listener);
      throw std::runtime_error("the launcher never connected");
    }
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    close(listener);
    TelnetClientOptions o;
    o.negotiate = false;  // the BBS did the negotiation
    o.cp437 = true;
    client_ = std::make_unique<TelnetClient>(fd, o);
  }
  ~WineDoor() {
    if (!code_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (pidfd_ >= 0) close(pidfd_);
    client_.reset();
  }
  TelnetClient& client() { return *client_; }
  // The caller's socket itself, to send through without reading anything.
  int raw() const { return client_->fd(); }
  const std::filesystem::path& dir() const { return temp_.path(); }

  // The launcher's exit code, which is the program's.
  std::optional<int> wait_exit() {
    if (code_) return code_;
    pollfd p{pidfd_, POLLIN, 0};
    if (poll(&p, 1, START_MS) <= 0) return std::nullopt;
    int st = 0;
    if (waitpid(pid_, &st, 0) != pid_) return std::nullopt;
    code_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return code_;
  }

 private:
  test::TempDir temp_{"vorla-wine-door"};
  pid_t pid_ = -1;
  int pidfd_ = -1;
  std::optional<int> code_;
  std::unique_ptr<TelnetClient> client_;
};

TEST_F(WineE2e, ADoor32DoorOnTheSocketABbsHandsOver) {
  WineDoor door;
  TelnetClient& c = door.client();
  ASSERT_TRUE(c.wait_until([&] { return shows_menu(c, WRITER); }, START_MS))
      << menu_mismatch(c, WRITER) << "\n"
      << c.screen_text();
  EXPECT_EQ(escaped(c.commands()), "") << "the BBS did the negotiation";
  // Raw CP437: the frame's box corner as its one byte, no UTF-8.
  EXPECT_NE(c.output().find('\xDA'), std::string::npos);
  EXPECT_EQ(c.output().find("\xE2\x94"), std::string::npos);
  c.send("\r");
  wait_for_screen(c, fresh_page(WRITER_FORM_SCREEN), 20, 13);
  ASSERT_FALSE(HasFatalFailure());
  const Answer answers[] = {{"Jo \x82", U"Jo é", "Jo \x82"}, {"Jox", U"Jox", "Jox"}};
  answer_fields(c, WRITER_FIELDS, answers, 0, std::size(answers));
  ASSERT_FALSE(HasFatalFailure());
  // The caller hangs up in the middle of the form: the answers so far stay.
  c.hang_up();
  EXPECT_EQ(door.wait_exit(), 129);
  EXPECT_EQ(read_file(door.dir() / "VORLA-W.APP"), std::string("NAME -\xFE Jo \x82\r\n"
                                                               "HANDLE -\xFE Jox\r\n"));
}

// The program's own process under wine (not the launcher's): its first
// argument is the program, and its HOME is the door's directory.
pid_t door_program(const std::filesystem::path& dir) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream cmd(entry.path() / "cmdline", std::ios::binary);
    std::string first;
    std::getline(cmd, first, '\0');
    if (!first.ends_with("vorla-apply.exe")) continue;
    std::ifstream env(entry.path() / "environ", std::ios::binary);
    for (std::string var; std::getline(env, var, '\0');)
      if (var == "HOME=" + dir.string()) return std::stoi(entry.path().filename().string());
  }
  return -1;
}

long resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// A caller that floods the door with 10 MB of keys while the program waits
// on a form, and reads nothing: the door keeps no more than the input cap,
// as on POSIX, and the caller's close ends it.
TEST_F(WineE2e, ADoorFloodedByItsCallerStaysSmall) {
  WineDoor door;
  TelnetClient& c = door.client();
  ASSERT_TRUE(c.wait_until([&] { return shows_menu(c, WRITER); }, START_MS)) << c.screen_text();
  c.send("\r");
  wait_for_screen(c, fresh_page(WRITER_FORM_SCREEN), 20, 13);
  ASSERT_FALSE(HasFatalFailure());
  const pid_t pid = door_program(door.dir());
  ASSERT_GT(pid, 0);
  const long before = resident_kib(pid);
  const std::string block(1 << 16, 'a');
  for (int i = 0; i < 160; ++i) {  // 10 MB, nothing read meanwhile
    size_t done = 0;
    while (done < block.size()) {
      const ssize_t r = send(door.raw(), block.data() + done, block.size() - done, MSG_NOSIGNAL);
      if (r > 0) {
        done += static_cast<size_t>(r);
        continue;
      }
      pollfd p{door.raw(), POLLOUT, 0};
      ASSERT_GT(poll(&p, 1, 30000), 0) << "the door stopped reading";
    }
  }
  const long after = resident_kib(pid);
  EXPECT_LT(after - before, 8 * 1024) << before << " KiB before, " << after << " KiB after";
  c.hang_up();
  EXPECT_EQ(door.wait_exit(), 129);
}

// Keys come only from a console: with input that is none, the program draws
// its menu and ends at its first wait for a key, as at the end of input.
TEST_F(WineE2e, InputThatIsNoConsoleIsTheEndOfInput) {
  PtyOptions o = under_wine({});
  o.argv = {"bash", "-c", "set -o pipefail; wine \"$1\" </dev/null | cat", "wine-run",
            VORLA_WINDOWS_EXE};
  PtyProgram p(o);
  const ExitStatus st = p.wait_exit(START_MS);
  ASSERT_TRUE(st.exited) << st.describe();
  EXPECT_EQ(st.code, 255);
  EXPECT_EQ(menu_mismatch(p, WRITER, false), "") << p.screen_text();
  EXPECT_EQ(p.output().find("^C"), std::string::npos);
}

// The console device's own tests need a console: under wine, one on a
// terminal. (Run without one, as the other Windows tests are, they skip.)
TEST_F(WineE2e, TheConsoleDeviceTestsPassOnAConsole) {
  // Here output is the wine console too: the tests look at its modes.
  PtyOptions o = under_wine({});
  o.argv = {"wine", VORLA_WINDOWS_UNIT_TESTS, "--gtest_filter=Win32ConsoleTest.*",
            "--gtest_brief=1", "--gtest_color=no"};
  PtyProgram p(o);
  const ExitStatus st = p.wait_exit(START_MS);
  ASSERT_TRUE(st.exited) << st.describe() << "\n" << p.screen_text();
  EXPECT_EQ(st.code, 0) << p.screen_text();
  EXPECT_TRUE(p.wait_for_text("12 tests", 0, 1000)) << p.screen_text();
  EXPECT_EQ(p.screen_text().find("SKIPPED"), std::string::npos) << p.screen_text();
}

}  // namespace
}  // namespace vorla::e2e
