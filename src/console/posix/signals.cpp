#include "console/posix/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>

namespace vorla::posix {

namespace {

// Signal handlers only set a flag and write one byte to the wake pipe, so a
// blocked poll returns at once; the terminal turns the flags into events.
// The crash handler puts the terminal back from state prepared in advance,
// with async-signal-safe calls only.
//
// No SA_RESTART: a write blocked on a stuck terminal must return and see a
// hang-up or a request to end. Every call that may be cut short is retried
// on EINTR where it is made.

constexpr int kCaught[] = {SIGINT, SIGQUIT, SIGWINCH, SIGHUP, SIGTERM, SIGTSTP, SIGCONT};
constexpr int kCrash[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
// The other signals whose default action would end the process: each ends
// it as SIGTERM does, with its own number. The real-time signals join them
// at run time (their range is not a constant).
constexpr int kEndLikeTerm[] = {SIGUSR1, SIGUSR2, SIGALRM,   SIGVTALRM, SIGPROF, SIGXCPU,
                                SIGPWR,  SIGSYS,  SIGSTKFLT, SIGTRAP,   SIGIO};
// Ignored while the terminal is held (and after, see restore_sigpipe), so
// that a write reports EPIPE or EFBIG instead.
constexpr int kIgnored[] = {SIGPIPE, SIGXFSZ};

static_assert(std::atomic<int>::is_always_lock_free, "flags must be safe in a handler");

std::atomic<int> g_pending[NSIG];
std::atomic<int> g_wake_fd{-1};  // the wake pipe's write end
int g_wake_read = -1;
struct sigaction g_previous[NSIG];
struct sigaction g_previous_ignored[std::size(kIgnored)];
bool g_ignored_saved = false;

// What the crash handler needs, prepared while the terminal is held.
std::atomic<int> g_armed{0};
bool g_crash_has_modes = false;
termios g_crash_modes{};
char g_crash_bytes[512];
size_t g_crash_len = 0;
// The open answer file's whole buffered lines; the length is 0 while the
// buffer changes under it.
std::atomic<int> g_file_fd{-1};
std::atomic<const uint8_t*> g_file_lines{nullptr};
std::atomic<size_t> g_file_len{0};

// Our own alternate stack, used only where none was set up before us.
constexpr size_t kAltStackSize = 128 * 1024;
alignas(64) char g_alt_stack[kAltStackSize];
stack_t g_previous_alt_stack{};
bool g_own_alt_stack = false;

sigset_t g_previous_mask;

// Calls f with every signal that ends the program as SIGTERM does, SIGTERM
// itself first.
template <typename F>
void for_each_end_signal(F f) {
  f(SIGTERM);
  for (int sig : kEndLikeTerm) f(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX && sig < NSIG; ++sig) f(sig);
}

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
  if (sig > 0 && sig < NSIG) g_pending[sig].store(1);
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
    // The answers first: they matter more than the terminal's looks.
    const int fd = g_file_fd.load();
    const uint8_t* lines = g_file_lines.load();
    const size_t len = g_file_len.load();
    if (fd >= 0 && lines != nullptr && len > 0)
      write_fully(fd, reinterpret_cast<const char*>(lines), len);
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

}  // namespace

int install_signal_handlers() {
  for (auto& flag : g_pending) flag.store(0);
  int fds[2] = {-1, -1};
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) fds[0] = fds[1] = -1;
  g_wake_read = fds[0];
  g_wake_fd.store(fds[1]);

  struct sigaction sa {};
  sigfillset(&sa.sa_mask);
  sa.sa_handler = on_signal;
  sa.sa_flags = 0;  // no SA_RESTART, see above
  for (int sig : kCaught) ::sigaction(sig, &sa, &g_previous[sig]);
  for_each_end_signal([&](int sig) {
    if (sig != SIGTERM) ::sigaction(sig, &sa, &g_previous[sig]);
  });

  struct sigaction ignore {};
  sigemptyset(&ignore.sa_mask);
  ignore.sa_handler = SIG_IGN;
  if (!g_ignored_saved) {
    for (size_t i = 0; i < std::size(kIgnored); ++i)
      ::sigaction(kIgnored[i], &ignore, &g_previous_ignored[i]);
    g_ignored_saved = true;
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
  for_each_end_signal([&](int sig) { sigaddset(&ours, sig); });
  for (int sig : kCrash) sigaddset(&ours, sig);
  ::sigprocmask(SIG_UNBLOCK, &ours, &g_previous_mask);
  return g_wake_read;
}

void remove_signal_handlers(bool hung_up) {
  g_armed.store(0);
  for (int sig : kCrash) ::sigaction(sig, &g_previous[sig], nullptr);
  // The line is gone and the program is ending because of it: a late
  // SIGHUP (a shell passing the hang-up on) must not turn that end into a
  // death by signal. It goes straight from our handler to ignored: put
  // back to its old action first, even for a moment, it could still kill.
  struct sigaction ignore {};
  sigemptyset(&ignore.sa_mask);
  ignore.sa_handler = SIG_IGN;
  for (int sig : kCaught)
    ::sigaction(sig, hung_up && sig == SIGHUP ? &ignore : &g_previous[sig], nullptr);
  for_each_end_signal([](int sig) {
    if (sig != SIGTERM) ::sigaction(sig, &g_previous[sig], nullptr);
  });
  ::sigprocmask(SIG_SETMASK, &g_previous_mask, nullptr);
  if (g_own_alt_stack) {
    ::sigaltstack(&g_previous_alt_stack, nullptr);
    g_own_alt_stack = false;
  }
  const int wake_write = g_wake_fd.exchange(-1);
  if (wake_write >= 0) ::close(wake_write);
  if (g_wake_read >= 0) ::close(g_wake_read);
  g_wake_read = -1;
}

void drain_wake_pipe() {
  if (g_wake_read < 0) return;
  char buf[64];
  while (::read(g_wake_read, buf, sizeof buf) > 0) {
  }
}

void restore_sigpipe() {
  if (!g_ignored_saved) return;
  for (size_t i = 0; i < std::size(kIgnored); ++i)
    ::sigaction(kIgnored[i], &g_previous_ignored[i], nullptr);
  g_ignored_saved = false;
}

bool take_signal(int sig) { return g_pending[sig].exchange(0) != 0; }
bool signal_seen(int sig) { return g_pending[sig].load() != 0; }

int take_end_signal() {
  int taken = 0;
  for_each_end_signal([&](int sig) {
    if (taken == 0 && take_signal(sig)) taken = sig;
  });
  return taken;
}

bool end_signal_seen() {
  bool seen = false;
  for_each_end_signal([&](int sig) { seen = seen || signal_seen(sig); });
  return seen;
}

void prepare_crash_restore(const termios* modes, const char* bytes, size_t n) {
  g_crash_has_modes = modes != nullptr;
  if (modes != nullptr) g_crash_modes = *modes;
  if (bytes != nullptr) {
    g_crash_len = std::min(n, sizeof g_crash_bytes);
    std::memcpy(g_crash_bytes, bytes, g_crash_len);
  }
}

void arm_crash_restore(bool armed) { g_armed.store(armed ? 1 : 0); }

void prepare_crash_file(int fd, const uint8_t* lines, size_t n) {
  g_file_len.store(0);
  g_file_fd.store(fd);
  g_file_lines.store(lines);
  g_file_len.store(fd >= 0 && lines != nullptr ? n : 0);
}

}  // namespace vorla::posix
