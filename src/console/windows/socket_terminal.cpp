#include "console/windows/socket_terminal.h"

#include <windows.h>

#include "console/terminal_bytes.h"
#include "console/windows/win32_console.h"

namespace vorla {

WindowsSocketTerminal::WindowsSocketTerminal(uint64_t handle, TelnetLimits limits)
    : session_(socket_, TelnetProtocol::Mode::Passive, limits) {
  adopted_ = socket_.adopt(handle);
  session_.on_wake([this] { return service(); });
}

void WindowsSocketTerminal::lost() {
  output_gone_ = true;
  events_.output_gone = true;
  events_.end_with(EndReason::HangUp);
}

bool WindowsSocketTerminal::service() {
  if (Win32Console::take_control_break()) events_.brk = true;
  if (Win32Console::control_end() != Win32Console::End::None) events_.end_with(EndReason::HangUp);
  if (session_.take_break()) events_.brk = true;
  if (session_.take_resize()) events_.redraw = true;
  // The input's end is told where the keyboard asks for more (wait), so
  // that every key before it is used first; a dead output at once.
  if (session_.output_gone()) lost();
  return events_.brk || events_.end != EndReason::None;
}

bool WindowsSocketTerminal::send(const char* data, size_t n) {
  if (output_gone_) return false;
  switch (session_.send(data, n)) {
    case TelnetSession::Written::All:
      return true;
    case TelnetSession::Written::Woken:
      // The program is asked to end while the caller takes no output:
      // nothing more goes out.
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

void WindowsSocketTerminal::take_terminal() {
  if (taken_) return;
  taken_ = true;
  // The door's console window (the BBS's node window): Ctrl-C there is a
  // break; its close, logoff and shutdown end the door as a hang-up does.
  Win32Console::watch_controls();
  socket_.also_wake_on(Win32Console::control_event());
  session_.start(0);  // nothing to send or wait for: the BBS negotiated
  const std::string_view setup = terminal_setup_bytes(cp437_mode());
  if (!setup.empty()) send(setup.data(), setup.size());
}

void WindowsSocketTerminal::release_terminal() {
  if (!taken_) return;
  taken_ = false;
  const std::string_view restore = terminal_restore_bytes(cp437_mode());
  send(restore.data(), restore.size());
  socket_.also_wake_on(nullptr);
  Win32Console::unwatch_controls();
}

bool WindowsSocketTerminal::write_out(const char* data, size_t n) { return send(data, n); }

WaitResult WindowsSocketTerminal::wait(int timeout_ms, bool for_input) {
  const bool no_limit = timeout_ms < 0;
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(no_limit ? 0 : timeout_ms);
  for (;;) {
    service();
    if (events_.any()) return WaitResult::Event;
    int left = -1;
    if (!no_limit) {
      const ULONGLONG now = GetTickCount64();
      left = now >= deadline ? 0 : static_cast<int>(deadline - now);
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
        service();
        if (events_.any()) return WaitResult::Event;
        if (!no_limit && GetTickCount64() >= deadline) return WaitResult::Timeout;
        break;
    }
  }
}

size_t WindowsSocketTerminal::read_input(uint8_t* buf, size_t cap) {
  return session_.take_bytes(buf, cap);
}

TerminalEvents WindowsSocketTerminal::take_events() {
  service();
  const TerminalEvents taken = events_;
  events_ = TerminalEvents{};
  return taken;
}

}  // namespace vorla
