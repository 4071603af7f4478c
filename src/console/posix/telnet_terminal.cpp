#include "console/posix/telnet_terminal.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "console/posix/clock.h"
#include "console/posix/signals.h"
#include "console/terminal_bytes.h"

namespace vorla {

TelnetTerminal::TelnetTerminal(int in_fd, int out_fd, TelnetProtocol::Mode mode, bool crash_restore,
                               TelnetLimits limits)
    : link_(in_fd, out_fd), session_(link_, mode, limits), crash_restore_(crash_restore) {
  session_.on_wake([this] { return service(); });
}

TelnetTerminal::~TelnetTerminal() {
  if (taken_) release_terminal();
  posix::restore_sigpipe();
}

void TelnetTerminal::take_terminal() {
  if (taken_) return;
  taken_ = true;
  wake_read_ = posix::install_signal_handlers();
  link_.wake_on(wake_read_);
  session_.start(SETTLE_MS);
  cp437_ = session_.cp437();
  // The bytes for the character set the caller's terminal type asked for.
  if (crash_restore_) {
    const std::string_view restore = terminal_restore_bytes(cp437_);
    posix::prepare_crash_restore(nullptr, restore.data(), restore.size());
    posix::arm_crash_restore(true);
  }
  service();
  const std::string_view setup = terminal_setup_bytes(cp437_);
  if (!setup.empty()) write_out(setup.data(), setup.size());
}

void TelnetTerminal::release_terminal() {
  if (!taken_) return;
  taken_ = false;
  posix::arm_crash_restore(false);
  const std::string_view restore = terminal_restore_bytes(cp437_);
  if (!output_gone_) session_.send(restore.data(), restore.size());
  posix::remove_signal_handlers(session_.gone());
  link_.wake_on(-1);
  wake_read_ = -1;
}

void TelnetTerminal::lost() {
  output_gone_ = true;
  events_.output_gone = true;
  events_.end_with(EndReason::HangUp);
}

bool TelnetTerminal::service() {
  posix::drain_wake_pipe();
  if (posix::take_signal(SIGINT)) events_.brk = true;
  if (posix::take_signal(SIGQUIT)) events_.brk = true;
  if (posix::take_signal(SIGHUP)) events_.end_with(EndReason::HangUp, 128 + SIGHUP);
  // SIGTERM, and every other signal that would otherwise kill the program.
  while (const int sig = posix::take_end_signal())
    events_.end_with(EndReason::Terminate, 128 + sig);
  // No terminal to give back or to size: a stop or resize signal means
  // nothing to a caller on a socket.
  posix::take_signal(SIGWINCH);
  posix::take_signal(SIGTSTP);
  posix::take_signal(SIGCONT);
  if (session_.take_break()) events_.brk = true;
  if (session_.take_resize()) events_.redraw = true;
  // The input's end is told where the keyboard asks for more (wait), so
  // that every key before it is used first; a dead output at once.
  if (session_.output_gone()) lost();
  return events_.brk || events_.end != EndReason::None;
}

bool TelnetTerminal::write_out(const char* data, size_t n) {
  if (output_gone_) return false;
  switch (session_.send(data, n)) {
    case TelnetSession::Written::All:
      return true;
    case TelnetSession::Written::Woken:
      // The program is asked to end (a signal, a break) while the caller
      // takes no output: nothing more goes out.
      output_gone_ = true;
      events_.output_gone = true;
      service();
      return true;
    case TelnetSession::Written::Gone:
      break;
  }
  service();
  return false;
}

WaitResult TelnetTerminal::wait(int timeout_ms, bool for_input) {
  const bool no_limit = timeout_ms < 0;
  const uint64_t deadline =
      posix::monotonic_ms() + static_cast<uint64_t>(no_limit ? 0 : timeout_ms);
  for (;;) {
    service();
    if (events_.any()) return WaitResult::Event;
    int left = -1;
    if (!no_limit) {
      const uint64_t now = posix::monotonic_ms();
      left = now >= deadline ? 0 : static_cast<int>(std::min<uint64_t>(deadline - now, 1u << 30));
    }
    switch (session_.wait(left, for_input)) {
      case TelnetSession::Wait::Data:
        return WaitResult::Ready;
      case TelnetSession::Wait::Timeout:
        service();
        return events_.any() ? WaitResult::Event : WaitResult::Timeout;
      case TelnetSession::Wait::Gone:
        lost();
        return WaitResult::Event;
      case TelnetSession::Wait::Woken:
        // A signal or something the link saw: look at it; a signal that
        // means nothing here waits on.
        service();
        if (events_.any()) return WaitResult::Event;
        if (!no_limit && posix::monotonic_ms() >= deadline) return WaitResult::Timeout;
        break;
    }
  }
}

size_t TelnetTerminal::read_input(uint8_t* buf, size_t cap) {
  return session_.take_bytes(buf, cap);
}

TerminalEvents TelnetTerminal::take_events() {
  service();
  const TerminalEvents e = events_;
  events_ = TerminalEvents{};
  return e;
}

}  // namespace vorla
