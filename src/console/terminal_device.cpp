#include "console/terminal_device.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include "console/renderer.h"

namespace vorla {

namespace {

// ---- process-wide signal state ----------------------------------------------
//
// Signal handlers only set a flag and write one byte to the wake pipe, so a
// blocked poll returns at once; the device turns the flags into events. The
// crash handler puts the terminal back from state prepared in advance, with
// async-signal-safe calls only.

constexpr int kCaught[] = {SIGINT, SIGQUIT, SIGWINCH, SIGHUP, SIGTERM, SIGTSTP, SIGCONT};
constexpr int kCrash[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr int kMaxSignal = 65;

static_assert(std::atomic<int>::is_always_lock_free, "flags must be safe in a handler");

std::atomic<int> g_pending[kMaxSignal];
std::atomic<int> g_wake_fd{-1};
struct sigaction g_previous[kMaxSignal];
struct sigaction g_previous_pipe;
bool g_pipe_saved = false;

// What the crash handler needs, prepared while the terminal is held.
std::atomic<int> g_armed{0};
bool g_crash_has_modes = false;
termios g_crash_modes{};
char g_crash_bytes[512];
size_t g_crash_len = 0;

// Our own alternate stack, used only where none was set up before us.
constexpr size_t kAltStackSize = 128 * 1024;
alignas(64) char g_alt_stack[kAltStackSize];
stack_t g_previous_alt_stack{};
bool g_own_alt_stack = false;

sigset_t g_previous_mask;

void write_fully(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t r = ::write(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;
    p += r;
    n -= static_cast<size_t>(r);
  }
}

void on_signal(int sig) {
  const int saved_errno = errno;
  if (sig > 0 && sig < kMaxSignal) g_pending[sig].store(1);
  const int fd = g_wake_fd.load();
  if (fd >= 0) {
    const char byte = static_cast<char>(sig);
    const ssize_t r = ::write(fd, &byte, 1);  // a full pipe already wakes the reader
    (void)r;
  }
  errno = saved_errno;
}

void on_crash(int sig, siginfo_t* info, void* /*context*/) {
  const int saved_errno = errno;
  if (g_armed.exchange(0) != 0) {
    if (g_crash_has_modes) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_crash_modes);
    write_fully(STDOUT_FILENO, g_crash_bytes, g_crash_len);
  }
  // Hand the signal to whoever had it before: their handler, or the default
  // action. A fault comes back by itself when the instruction runs again; a
  // signal that was sent (kill, raise, abort) is sent again and is delivered
  // when this handler returns.
  ::sigaction(sig, &g_previous[sig], nullptr);
  if (info == nullptr || info->si_code <= 0) ::raise(sig);
  errno = saved_errno;
}

void install_handlers() {
  struct sigaction sa {};
  sigfillset(&sa.sa_mask);
  sa.sa_handler = on_signal;
  sa.sa_flags = 0;  // no restart: a blocked write must see the signal
  for (int sig : kCaught) ::sigaction(sig, &sa, &g_previous[sig]);

  struct sigaction ignore {};
  sigemptyset(&ignore.sa_mask);
  ignore.sa_handler = SIG_IGN;
  if (!g_pipe_saved) {
    ::sigaction(SIGPIPE, &ignore, &g_previous_pipe);
    g_pipe_saved = true;
  }

  // Crash handlers run on an alternate stack: a stack overflow must still
  // be able to put the terminal back. Keep one that is already there (the
  // sanitizers set up their own).
  stack_t current{};
  g_own_alt_stack = false;
  if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
    stack_t ours{};
    ours.ss_sp = g_alt_stack;
    ours.ss_size = kAltStackSize;
    ours.ss_flags = 0;
    if (::sigaltstack(&ours, &g_previous_alt_stack) == 0) g_own_alt_stack = true;
  }
  struct sigaction crash {};
  sigfillset(&crash.sa_mask);
  crash.sa_sigaction = on_crash;
  crash.sa_flags = SA_SIGINFO | SA_ONSTACK;
  for (int sig : kCrash) ::sigaction(sig, &crash, &g_previous[sig]);

  // A parent may have left some of these blocked; they must get through.
  sigset_t ours;
  sigemptyset(&ours);
  for (int sig : kCaught) sigaddset(&ours, sig);
  for (int sig : kCrash) sigaddset(&ours, sig);
  ::sigprocmask(SIG_UNBLOCK, &ours, &g_previous_mask);
}

// SIGPIPE stays ignored until the device goes (see the destructor): what the
// program writes after giving the terminal back must not kill it.
void remove_handlers(bool hung_up) {
  for (int sig : kCrash) ::sigaction(sig, &g_previous[sig], nullptr);
  for (int sig : kCaught) ::sigaction(sig, &g_previous[sig], nullptr);
  if (hung_up) {
    // The line is gone and the program is ending because of it: a late
    // SIGHUP (a shell passing the hang-up on) must not turn that end into
    // a death by signal.
    struct sigaction ignore {};
    sigemptyset(&ignore.sa_mask);
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGHUP, &ignore, nullptr);
  }
  ::sigprocmask(SIG_SETMASK, &g_previous_mask, nullptr);
  if (g_own_alt_stack) {
    ::sigaltstack(&g_previous_alt_stack, nullptr);
    g_own_alt_stack = false;
  }
}

bool take_flag(int sig) { return g_pending[sig].exchange(0) != 0; }
bool flag_set(int sig) { return g_pending[sig].load() != 0; }

void set_modes(const termios& modes) {
  while (::tcsetattr(STDIN_FILENO, TCSANOW, &modes) != 0 && errno == EINTR) {
  }
}

int clamp_timeout(int64_t ms) {
  if (ms <= 0) return 0;
  if (ms > 1'000'000'000) return 1'000'000'000;
  return static_cast<int>(ms);
}

}  // namespace

bool term_wants_cp437(const char* term) {
  if (term == nullptr) return false;
  const std::string_view t(term);
  return t == "ansi" || t == "ansi-bbs" || t == "syncterm" || t == "pc3" || t == "cons25" ||
         t.starts_with("pcansi");
}

TerminalDevice::TerminalDevice() : cp437_(term_wants_cp437(std::getenv("TERM"))) {}

TerminalDevice::~TerminalDevice() {
  if (taken_) release_terminal(restore_.data(), restore_.size());
  if (g_pipe_saved) {
    ::sigaction(SIGPIPE, &g_previous_pipe, nullptr);
    g_pipe_saved = false;
  }
}

// ---- taking and giving back the terminal -------------------------------------

void TerminalDevice::take_terminal(const char* setup, size_t n) {
  if (taken_) return;
  taken_ = true;
  setup_.assign(setup != nullptr ? setup : "", setup != nullptr ? n : 0);
  restore_ = Renderer(cp437_).restore_bytes();

  int fds[2];
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
    wake_read_ = fds[0];
    wake_write_ = fds[1];
  }
  for (auto& flag : g_pending) flag.store(0);
  g_wake_fd.store(wake_write_);

  stdin_tty_ = ::isatty(STDIN_FILENO) != 0;
  have_modes_ = stdin_tty_ && ::tcgetattr(STDIN_FILENO, &found_modes_) == 0;
  g_crash_has_modes = have_modes_;
  g_crash_modes = found_modes_;
  g_crash_len = std::min(restore_.size(), sizeof g_crash_bytes);
  std::memcpy(g_crash_bytes, restore_.data(), g_crash_len);

  install_handlers();
  g_armed.store(1);
  set_raw_mode();
  put(setup_.data(), setup_.size());
}

void TerminalDevice::release_terminal(const char* restore, size_t n) {
  if (!taken_) return;
  taken_ = false;
  g_armed.store(0);
  if (restore != nullptr && n > 0 && !output_gone_) put(restore, n);
  restore_modes();
  remove_handlers(input_gone_ || output_gone_ || hung_up_);
  g_wake_fd.store(-1);
  if (wake_read_ >= 0) ::close(wake_read_);
  if (wake_write_ >= 0) ::close(wake_write_);
  wake_read_ = wake_write_ = -1;
}

void TerminalDevice::set_raw_mode() {
  if (!have_modes_) return;
  termios raw = found_modes_;
  // Bytes as typed: no echo, no line editing, CR stays CR, 8 bits, and flow
  // control off so that Ctrl-S and Ctrl-Q arrive. ISIG stays on: Ctrl-C,
  // Ctrl-\ and Ctrl-Z are signals. Output processing is left as found.
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP |
                                        INPCK | PARMRK);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  raw.c_lflag |= ISIG;
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  set_modes(raw);
}

void TerminalDevice::restore_modes() {
  // TCSANOW, not TCSAFLUSH: a key typed and never read stays for the shell.
  if (have_modes_) set_modes(found_modes_);
}

// ---- signals -------------------------------------------------------------------

void TerminalDevice::drain_wake_pipe() {
  if (wake_read_ < 0) return;
  char buf[64];
  while (::read(wake_read_, buf, sizeof buf) > 0) {
  }
}

void TerminalDevice::service_signals() {
  if (take_flag(SIGINT)) events_.brk = true;
  if (take_flag(SIGQUIT)) events_.brk = true;
  if (take_flag(SIGWINCH)) events_.redraw = true;
  if (take_flag(SIGHUP)) {
    hung_up_ = true;
    if (events_.end_signal == 0) events_.end_signal = SIGHUP;
  }
  if (take_flag(SIGTERM) && events_.end_signal == 0) events_.end_signal = SIGTERM;
  if (!taken_) return;
  if (take_flag(SIGTSTP)) suspend();
  if (take_flag(SIGCONT)) retake();
}

void TerminalDevice::suspend() {
  // Put the terminal back as the shell had it, stop with the default
  // action, and take it again when continued.
  g_armed.store(0);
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
  ::raise(SIGTSTP);  // stops here until SIGCONT
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  ::sigaction(SIGTSTP, &ours, nullptr);
  take_flag(SIGCONT);

  // The shell may have changed the modes while we were stopped; those are
  // the ones to give back at the end.
  if (stdin_tty_) {
    termios now{};
    if (::tcgetattr(STDIN_FILENO, &now) == 0) {
      found_modes_ = now;
      have_modes_ = true;
      g_crash_modes = now;
      g_crash_has_modes = true;
    }
  }
  retake();
}

void TerminalDevice::retake() {
  g_armed.store(1);
  set_raw_mode();
  if (!output_gone_) put(setup_.data(), setup_.size());
  events_.redraw = true;
}

DeviceEvents TerminalDevice::take_events() {
  service_signals();
  const DeviceEvents e = events_;
  events_ = DeviceEvents{};
  return e;
}

// ---- output ----------------------------------------------------------------------

void TerminalDevice::lose_output() {
  output_gone_ = true;
  events_.output_gone = true;
  if (events_.end_signal == 0 && !flag_set(SIGTERM)) events_.end_signal = SIGHUP;
}

void TerminalDevice::lose_input(bool hang_up) {
  input_gone_ = true;
  if (hang_up) {
    if (events_.end_signal == 0) events_.end_signal = SIGHUP;
  } else {
    events_.end_of_input = true;
  }
}

bool TerminalDevice::put(const char* data, size_t n) {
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
      if (count == 2 && fds[1].revents != 0) drain_wake_pipe();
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
    if (flag_set(SIGHUP)) {
      lose_output();
      return false;
    }
    if (flag_set(SIGTERM)) {
      output_gone_ = true;
      events_.output_gone = true;
      return true;
    }
  }
  return !output_gone_;
}

bool TerminalDevice::write_out(const char* data, size_t n) {
  if (output_gone_) return false;
  return put(data, n);
}

// ---- input -----------------------------------------------------------------------

WaitResult TerminalDevice::wait(int timeout_ms, bool for_input) {
  service_signals();
  if (events_.any()) return WaitResult::Event;
  const bool no_limit = timeout_ms < 0;
  const uint64_t deadline = now_ms() + static_cast<uint64_t>(no_limit ? 0 : timeout_ms);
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
      const uint64_t now = now_ms();
      timeout = now >= deadline ? 0 : clamp_timeout(static_cast<int64_t>(deadline - now));
    }
    const int r = ::poll(fds, count, timeout);
    if (r < 0 && errno != EINTR && errno != EAGAIN) {
      lose_input(true);
      return WaitResult::Event;
    }
    if (r > 0 && wake_read_ >= 0 && fds[0].revents != 0) drain_wake_pipe();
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
    if (!no_limit && now_ms() >= deadline) return WaitResult::Timeout;
  }
}

bool TerminalDevice::read_byte(uint8_t& byte) {
  if (input_gone_) return false;
  for (;;) {
    pollfd fd = {STDIN_FILENO, POLLIN, 0};
    const int ready = ::poll(&fd, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return false;  // nothing there: never block here
    // One byte at a time: what the program does not take stays in the tty.
    const ssize_t r = ::read(STDIN_FILENO, &byte, 1);
    if (r == 1) return true;
    if (r == 0) {
      lose_input(stdin_tty_);  // a tty that gives 0 has been hung up
      return false;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return false;
    lose_input(errno == EIO || stdin_tty_);
    return false;
  }
}

// ---- clock, size, files ------------------------------------------------------------

uint64_t TerminalDevice::now_ms() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec / 1000000);
}

TermSize TerminalDevice::size() {
  for (int fd : {STDOUT_FILENO, STDIN_FILENO}) {
    winsize ws{};
    if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0)
      return TermSize{ws.ws_col, ws.ws_row};
  }
  return TermSize{};
}

int TerminalDevice::file_create(const char* name) {
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  return fd >= 0 ? fd : -errno;
}

long TerminalDevice::file_write(int handle, const uint8_t* data, size_t n) {
  for (;;) {
    const ssize_t r = ::write(handle, data, n);
    if (r >= 0) return static_cast<long>(r);
    if (errno != EINTR) return -static_cast<long>(errno);
  }
}

int TerminalDevice::file_close(int handle) { return ::close(handle) == 0 ? 0 : -errno; }

}  // namespace vorla
