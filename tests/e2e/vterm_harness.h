// Runs a program in a pseudo-terminal and reads its screen through libvterm,
// the way a person at a terminal would see it: characters, colours, cursor.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "e2e/vterm_screen.h"

namespace vorla::e2e {

struct ExitStatus {
  bool ended = false;   // false: still running when the wait ran out
  bool exited = false;  // ended through exit(); else by a signal
  int code = -1;        // exit code when exited
  int signal = 0;       // the signal when killed by one
  std::string describe() const;
};

struct PtyOptions {
  // The program and its arguments; empty: the built program alone.
  std::vector<std::string> argv;
  int cols = 80;
  int rows = 25;
  std::string term = "xterm-256color";
  // Read the output as a BBS client does: bytes are CP437 (controls other
  // than BEL, BS, TAB, LF, FF, CR and ESC shown as their glyphs), not UTF-8.
  bool cp437 = false;
  // Extra NAME=value entries for the child's environment.
  std::vector<std::string> env;
  // Whether the shell the program runs under passes a hang-up on to it as
  // SIGHUP; if not, the program only sees the line go.
  bool pass_hang_up = true;
};

// Whether two sets of terminal modes are the same; describes the first
// difference in `why` otherwise.
bool same_modes(const termios& a, const termios& b, std::string* why = nullptr);

// The program runs in a fresh temporary directory (removed at the end) with
// only TERM, PATH and HOME set, as the foreground job of a small stand-in
// for a login shell: the job can be stopped and continued, and a hang-up is
// passed on to it as SIGHUP (see PtyOptions::pass_hang_up).
class PtyProgram : public VtermScreen {
 public:
  explicit PtyProgram(PtyOptions options = {});
  ~PtyProgram();
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  // The program built with the tests.
  static std::string built_program();

  // Types bytes at the terminal.
  void send(std::string_view bytes);

  // Reads the program's output until pred holds, the program has ended and
  // all its output is read, or timeout_ms passes. Never sleeps: it waits in
  // poll for output or the program's end.
  bool wait_until(const std::function<bool()>& pred, int timeout_ms = 15000);
  // Waits until text (UTF-8) shows on row y, or anywhere when y is 0.
  bool wait_for_text(std::string_view text, int y = 0, int timeout_ms = 15000);
  // Reads what output is there now without waiting.
  void pump();
  // Types bytes and waits until the program has read them (its count of
  // bytes read, /proc/PID/io, has grown by as many); false if it ends or
  // the time runs out first.
  bool send_and_wait_read(std::string_view bytes, int timeout_ms = 15000);

  // Waits for the program's end, reading its output to the last byte.
  ExitStatus wait_exit(int timeout_ms = 15000);
  const ExitStatus& status() const { return status_; }

  // Resizes the terminal; the program gets SIGWINCH from the tty.
  void resize(int cols, int rows);
  void kill(int sig);
  // Waits until the program is stopped (SIGTSTP, SIGSTOP); false if it ends
  // or the time runs out first.
  bool wait_stopped(int timeout_ms = 15000);
  // Hangs up the line: the master side is closed.
  void close_master();

  // Every byte the program wrote to the terminal.
  const std::string& output() const { return raw_; }
  // The terminal's modes as the program found them, now, and as it left them
  // (read when it ended).
  const termios& modes_before() const { return modes_before_; }
  std::optional<termios> modes_now() const;
  const std::optional<termios>& modes_after() const { return modes_after_; }

  // CPU time the program used, known once it has ended.
  double cpu_seconds() const { return cpu_seconds_; }
  pid_t pid() const { return pid_; }
  const std::filesystem::path& dir() const { return dir_; }

 private:
  void start(const PtyOptions& options);
  // Reads what the master has; false when it has no more to give.
  bool read_master();
  void feed(const char* data, size_t n);
  void reap();
  void finish_output(int timeout_ms);
  // Blocks until the child changes state or output comes, at most timeout_ms.
  void wait_for_child_or_output(int timeout_ms);

  std::filesystem::path dir_;
  int master_ = -1;
  int slave_ = -1;
  int pidfd_ = -1;
  pid_t shell_pid_ = -1;  // the stand-in shell, our child
  pid_t pid_ = -1;        // the program, its foreground job
  int report_ = -1;       // the shell's notes: the job's pid, then 'S' per stop
  bool master_done_ = false;
  std::string raw_;
  termios modes_before_{};
  std::optional<termios> modes_after_;
  ExitStatus status_{};
  double cpu_seconds_ = 0;
};

}  // namespace vorla::e2e
