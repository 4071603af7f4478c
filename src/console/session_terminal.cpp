#include "console/session_terminal.h"

#include <algorithm>

namespace vorla {

SessionTerminal::SessionTerminal(SocketPort& port, TelnetProtocol::Mode mode, TelnetLimits limits)
    : session_(port, mode, limits), port_(port) {
  session_.on_wake([this] { return service(); });
}

void SessionTerminal::lost() {
  output_gone_ = true;
  events_.output_gone = true;
  events_.end_with(EndReason::HangUp);
}

bool SessionTerminal::service() {
  service_system(events_);
  if (session_.take_break()) events_.brk = true;
  if (session_.take_resize()) events_.redraw = true;
  // The input's end is told where the keyboard asks for more (wait), so
  // that every key before it is used first; a dead output at once.
  if (session_.output_gone()) lost();
  return events_.brk || events_.end != EndReason::None;
}

bool SessionTerminal::write_out(const char* data, size_t n) {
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

WaitResult SessionTerminal::wait(int timeout_ms, bool for_input) {
  const bool no_limit = timeout_ms < 0;
  const uint64_t deadline = port_.now_ms() + static_cast<uint64_t>(no_limit ? 0 : timeout_ms);
  for (;;) {
    service();
    if (events_.any()) return WaitResult::Event;
    int left = -1;
    if (!no_limit) {
      const uint64_t now = port_.now_ms();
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
        // A signal or something the socket saw: look at it; one that
        // means nothing here waits on.
        service();
        if (events_.any()) return WaitResult::Event;
        if (!no_limit && port_.now_ms() >= deadline) return WaitResult::Timeout;
        break;
    }
  }
}

size_t SessionTerminal::read_input(uint8_t* buf, size_t cap) {
  return session_.take_bytes(buf, cap);
}

TerminalEvents SessionTerminal::take_events() {
  service();
  const TerminalEvents taken = events_;
  events_ = TerminalEvents{};
  return taken;
}

}  // namespace vorla
