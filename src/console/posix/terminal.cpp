#include "console/posix/terminal.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "console/posix/signals.h"
#include "console/terminal_bytes.h"

namespace vorla {

using posix::signal_seen;
using posix::take_signal;

namespace {

void set_modes(const termios& modes) {
  while (::tcsetattr(STDIN_FILENO, TCSANOW, &modes) != 0 && errno == EINTR) {
  }
}

int clamp_timeout(int64_t ms) {
  if (ms <= 0) return 0;
  if (ms > 1'000'000'000) return 1'000'000'000;
  return static_cast<int>(ms);
}

constexpr uint8_t CTRL_C = 3;
constexpr uint8_t CTRL_BACKSLASH = 28;
constexpr uint8_t CTRL_Z = 26;

// The exit status a shell reports for a death by that signal.
int status_of(int sig) { return 128 + sig; }

}  // namespace

bool term_wants_cp437(const char* term) { return term != nullptr && cp437_term_name(term); }

PosixTerminal::PosixTerminal() : cp437_(term_wants_cp437(std::getenv("TERM"))) {}

PosixTerminal::~PosixTerminal() {
  if (taken_) release_terminal();
  posix::restore_sigpipe();
}

// ---- taking and giving back the terminal -------------------------------------

void PosixTerminal::take_terminal() {
  if (taken_) return;
  taken_ = true;
  setup_ = terminal_setup_bytes(cp437_);
  restore_ = terminal_restore_bytes(cp437_);

  stdin_tty_ = ::isatty(STDIN_FILENO) != 0;
  have_modes_ = stdin_tty_ && ::tcgetattr(STDIN_FILENO, &found_modes_) == 0;
  // A crash ends the row too, so that the shell's message starts on one of
  // its own.
  const std::string crash_bytes = std::string(restore_) + "\r\n";
  posix::prepare_crash_restore(have_modes_ ? &found_modes_ : nullptr, crash_bytes.data(),
                               crash_bytes.size());

  wake_read_ = posix::install_signal_handlers();
  posix::arm_crash_restore(true);
  set_raw_mode();
  put(setup_.data(), setup_.size());
}

void PosixTerminal::release_terminal() {
  if (!taken_) return;
  taken_ = false;
  posix::arm_crash_restore(false);
  if (!output_gone_) put(restore_.data(), restore_.size());
  push_back_input();
  restore_modes();
  posix::remove_signal_handlers(input_gone_ || output_gone_ || hung_up_);
  wake_read_ = -1;
}

void PosixTerminal::give_back(const char* bytes, size_t n) { given_back_.append(bytes, n); }

void PosixTerminal::push_back_input() {
  // The program read these bytes ahead (or to learn that they were a key)
  // and never took them as keys. They go back into the tty's input queue
  // while echo is still off: for the shell they are keys typed ahead, as if
  // never read (after anything typed later, which stays where it is). Where
  // the system does not allow this (TIOCSTI refused), they are lost. Input
  // from a file is wound back over them instead; from a pipe they are gone.
  given_back_ += held_;  // read after a Ctrl-Z, never reached
  held_.clear();
  if (given_back_.empty() || input_gone_) return;
  if (stdin_tty_) {
    for (const char c : given_back_)
      if (::ioctl(STDIN_FILENO, TIOCSTI, &c) != 0) break;
  } else {
    ::lseek(STDIN_FILENO, -static_cast<off_t>(given_back_.size()), SEEK_CUR);
  }
  given_back_.clear();
}

void PosixTerminal::set_raw_mode() {
  if (!have_modes_) return;
  termios raw = found_modes_;
  // Bytes as typed: no echo, no line editing, CR stays CR, 8 bits, and flow
  // control off so that Ctrl-S and Ctrl-Q arrive. The signal keys are off
  // too: Ctrl-C, Ctrl-\ and Ctrl-Z come in as bytes (see signal_keys), so a
  // break ends this program alone and not the shell script or make that
  // started it. Output processing is left as found.
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP |
                                        INPCK | PARMRK);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN | ISIG);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  set_modes(raw);
}

void PosixTerminal::restore_modes() {
  // TCSANOW, not TCSAFLUSH: a key typed and never read stays for the shell.
  if (have_modes_) set_modes(found_modes_);
}

// ---- signals -------------------------------------------------------------------

void PosixTerminal::service_signals() {
  if (take_signal(SIGINT)) events_.brk = true;
  if (take_signal(SIGQUIT)) events_.brk = true;
  if (take_signal(SIGWINCH)) events_.redraw = true;
  if (take_signal(SIGHUP)) {
    hung_up_ = true;
    events_.end_with(EndReason::HangUp, status_of(SIGHUP));
  }
  // SIGTERM, and every other signal that would otherwise kill the program.
  while (const int sig = posix::take_end_signal())
    events_.end_with(EndReason::Terminate, status_of(sig));
  if (!taken_) return;
  if (take_signal(SIGTSTP)) suspend(false);
  if (take_signal(SIGCONT)) retake();
}

void PosixTerminal::suspend(bool whole_job) {
  // Put the terminal back as the shell had it, stop with the default
  // action, and take it again when continued. Ctrl-Z stops the whole job,
  // as the terminal's own suspend key would have; a SIGTSTP from elsewhere
  // was already sent to whom it concerned.
  posix::arm_crash_restore(false);
  if (!output_gone_) put(restore_.data(), restore_.size());
  restore_modes();

  struct sigaction dfl {};
  sigemptyset(&dfl.sa_mask);
  dfl.sa_handler = SIG_DFL;
  struct sigaction ours {};
  ::sigaction(SIGTSTP, &dfl, &ours);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigset_t before;
  ::sigprocmask(SIG_UNBLOCK, &tstp, &before);
  // Stops here until SIGCONT. In a process group no shell looks after (an
  // orphaned one) the system discards the stop, and the program goes on.
  if (whole_job)
    ::kill(0, SIGTSTP);
  else
    ::raise(SIGTSTP);
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  ::sigaction(SIGTSTP, &ours, nullptr);
  take_signal(SIGCONT);

  // The shell may have changed the modes while we were stopped; those are
  // the ones to give back at the end.
  if (stdin_tty_) {
    termios now{};
    if (::tcgetattr(STDIN_FILENO, &now) == 0) {
      found_modes_ = now;
      have_modes_ = true;
      posix::prepare_crash_restore(&now, nullptr, 0);
    }
  }
  retake();
}

void PosixTerminal::retake() {
  posix::arm_crash_restore(true);
  set_raw_mode();
  if (!output_gone_) put(setup_.data(), setup_.size());
  events_.redraw = true;
}

TerminalEvents PosixTerminal::take_events() {
  service_signals();
  const TerminalEvents e = events_;
  events_ = TerminalEvents{};
  return e;
}

// ---- output ----------------------------------------------------------------------

void PosixTerminal::lose_output() {
  output_gone_ = true;
  events_.output_gone = true;
  if (!posix::end_signal_seen()) events_.end_with(EndReason::HangUp, status_of(SIGHUP));
}

void PosixTerminal::lose_input(bool hang_up) {
  input_gone_ = true;
  if (hang_up)
    events_.end_with(EndReason::HangUp, status_of(SIGHUP));
  else
    events_.end_with(EndReason::EndOfInput);
}

bool PosixTerminal::put(const char* data, size_t n) {
  while (n > 0 && !output_gone_) {
    const ssize_t r = ::write(STDOUT_FILENO, data, n);
    if (r > 0) {
      data += r;
      n -= static_cast<size_t>(r);
      if (n == 0) break;
    } else if (r < 0 && errno == EAGAIN) {
      pollfd fds[2] = {{STDOUT_FILENO, POLLOUT, 0}, {wake_read_, POLLIN, 0}};
      const nfds_t count = wake_read_ >= 0 ? 2 : 1;
      if (::poll(fds, count, -1) < 0 && errno != EINTR) {
        lose_output();
        return false;
      }
      if (count == 2 && fds[1].revents != 0) posix::drain_wake_pipe();
      if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
        lose_output();
        return false;
      }
    } else if (!(r < 0 && errno == EINTR)) {
      lose_output();  // EPIPE, EIO, ...
      return false;
    }
    // The write was cut short or interrupted: the terminal is not taking
    // bytes. A hang-up or a request to end means nothing more will go out.
    if (signal_seen(SIGHUP)) {
      lose_output();
      return false;
    }
    if (posix::end_signal_seen()) {
      output_gone_ = true;
      events_.output_gone = true;
      return true;
    }
  }
  return !output_gone_;
}

bool PosixTerminal::write_out(const char* data, size_t n) {
  if (output_gone_) return false;
  return put(data, n);
}

// ---- input -----------------------------------------------------------------------

WaitResult PosixTerminal::wait(int timeout_ms, bool for_input) {
  // A Ctrl-Z read since the last look: the keys before it are taken, the
  // stop comes now, and the redraw after it is the event this wait reports.
  if (suspend_key_) {
    suspend_key_ = false;
    if (taken_) suspend(true);
  }
  service_signals();
  if (events_.any()) return WaitResult::Event;
  if (for_input && !held_.empty()) return WaitResult::Ready;
  const bool no_limit = timeout_ms < 0;
  const uint64_t deadline = clock_.now_ms() + static_cast<uint64_t>(no_limit ? 0 : timeout_ms);
  for (;;) {
    pollfd fds[2];
    nfds_t count = 0;
    int stdin_slot = -1;
    if (wake_read_ >= 0) fds[count++] = {wake_read_, POLLIN, 0};
    // A tty is watched even in a pause, for its hang-up; other input only
    // when a key is wanted (a pipe at its end would report POLLHUP forever).
    if (!input_gone_ && (stdin_tty_ || for_input)) {
      stdin_slot = static_cast<int>(count);
      fds[count++] = {STDIN_FILENO, static_cast<short>(for_input ? POLLIN : 0), 0};
    }
    int timeout = -1;
    if (!no_limit) {
      const uint64_t now = clock_.now_ms();
      timeout = now >= deadline ? 0 : clamp_timeout(static_cast<int64_t>(deadline - now));
    }
    const int r = ::poll(fds, count, timeout);
    if (r < 0 && errno != EINTR && errno != EAGAIN) {
      lose_input(true);
      return WaitResult::Event;
    }
    if (r > 0 && wake_read_ >= 0 && fds[0].revents != 0) posix::drain_wake_pipe();
    service_signals();
    if (events_.any()) return WaitResult::Event;
    if (r > 0 && stdin_slot >= 0) {
      const short rev = fds[stdin_slot].revents;
      if ((rev & POLLNVAL) != 0) {
        lose_input(true);
        return WaitResult::Event;
      }
      if (stdin_tty_ && (rev & (POLLHUP | POLLERR)) != 0) {
        lose_input(true);
        return WaitResult::Event;
      }
      // For a pipe or file, its end or error is found by the read.
      if (rev != 0) return WaitResult::Ready;
    }
    if (!no_limit && clock_.now_ms() >= deadline) return WaitResult::Timeout;
  }
}

size_t PosixTerminal::read_input(uint8_t* buf, size_t cap) {
  if (cap == 0 || suspend_key_) return 0;
  if (!held_.empty()) {
    const size_t n = std::min(cap, held_.size());
    std::memcpy(buf, held_.data(), n);
    held_.erase(0, n);
    return signal_keys(buf, n);
  }
  if (input_gone_) return 0;
  for (;;) {
    pollfd fd = {STDIN_FILENO, POLLIN, 0};
    const int ready = ::poll(&fd, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return 0;  // nothing there: never block here
    // What is there, at once: what the program never takes as keys is
    // handed back at the end (see push_back_input).
    const ssize_t r = ::read(STDIN_FILENO, buf, cap);
    if (r > 0) return signal_keys(buf, static_cast<size_t>(r));
    if (r == 0) {
      lose_input(stdin_tty_);  // a tty that gives 0 has been hung up
      return 0;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    lose_input(errno == EIO || stdin_tty_);
    return 0;
  }
}

size_t PosixTerminal::signal_keys(uint8_t* buf, size_t n) {
  // The terminal's signal keys are off while the program holds a tty; their
  // bytes do here what the signals did. Input that is no tty never had them.
  if (!stdin_tty_ || !have_modes_) return n;
  for (size_t i = 0; i < n; ++i) {
    if (buf[i] == CTRL_BACKSLASH) {
      buf[i] = CTRL_C;  // the break as Ctrl-C is, in its place among the keys
    } else if (buf[i] == CTRL_Z) {
      // The keys before it are given now; the stop comes at the next wait,
      // and what was typed after it is read once the stop is over.
      held_.insert(0, reinterpret_cast<const char*>(buf + i + 1), n - i - 1);
      suspend_key_ = true;
      return i;
    }
  }
  return n;
}

// ---- size ------------------------------------------------------------------

TermSize PosixTerminal::size() {
  for (int fd : {STDOUT_FILENO, STDIN_FILENO}) {
    winsize ws{};
    if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0)
      return TermSize{ws.ws_col, ws.ws_row};
  }
  return TermSize{};
}

}  // namespace vorla
