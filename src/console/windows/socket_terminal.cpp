#include "console/windows/socket_terminal.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "console/terminal_bytes.h"
#include "console/windows/win32_console.h"

namespace vorla {

WindowsSocketTerminal::WindowsSocketTerminal(uint64_t handle, int stalled_write_ms)
    : socket_(stalled_write_ms) {
  adopted_ = socket_.adopt(handle);
}

void WindowsSocketTerminal::lose() {
  gone_ = true;
  events_.output_gone = true;
  events_.end_with(EndReason::HangUp);
}

bool WindowsSocketTerminal::send(const char* data, size_t n) {
  if (gone_) return false;
  std::string out;
  protocol_.encode(data, n, out);
  if (!socket_.write(out.data(), out.size())) {
    lose();
    return false;
  }
  return true;
}

void WindowsSocketTerminal::take_terminal() {
  if (taken_) return;
  taken_ = true;
  // The door's console window (the BBS's node window): Ctrl-C there is a
  // break; its close, logoff and shutdown end the door as a hang-up does.
  Win32Console::watch_controls();
  socket_.also_wake_on(Win32Console::control_event());
  const std::string start = protocol_.start();  // nothing: the BBS negotiated
  if (!start.empty() && !socket_.write(start.data(), start.size())) lose();
  const std::string_view setup = terminal_setup_bytes(cp437_mode());
  if (!setup.empty()) send(setup.data(), setup.size());
}

void WindowsSocketTerminal::release_terminal() {
  if (!taken_) return;
  taken_ = false;
  const std::string_view restore = terminal_restore_bytes(cp437_mode());
  send(restore.data(), restore.size());
  Win32Console::unwatch_controls();
}

bool WindowsSocketTerminal::write_out(const char* data, size_t n) { return send(data, n); }

void WindowsSocketTerminal::read_now() {
  uint8_t buf[4096];
  for (;;) {
    const long got = socket_.read(buf, sizeof buf);
    if (got < 0) return;  // nothing more now
    if (got == 0) {
      lose();  // the caller closed the connection or it was reset
      return;
    }
    TelnetInput in;
    protocol_.receive(buf, static_cast<size_t>(got), in);
    typed_.insert(typed_.end(), in.data.begin(), in.data.end());
    if (in.brk) events_.brk = true;
    if (in.resized) events_.redraw = true;
    if (!in.reply.empty() && !socket_.write(in.reply.data(), in.reply.size())) lose();
  }
}

WaitResult WindowsSocketTerminal::wait(int timeout_ms, bool for_input) {
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    if (events_.any()) return WaitResult::Event;
    if (for_input && !typed_.empty()) return WaitResult::Ready;
    int left = -1;
    if (timeout_ms >= 0) {
      const ULONGLONG spent = GetTickCount64() - start;
      if (spent >= static_cast<ULONGLONG>(timeout_ms)) return WaitResult::Timeout;
      left = static_cast<int>(static_cast<ULONGLONG>(timeout_ms) - spent);
    }
    // A pause reads on as well: the caller's close or break cuts it short,
    // and keys typed meanwhile are kept.
    switch (socket_.wait(left)) {
      case Win32Socket::Woken::Readable:
        read_now();
        break;
      case Win32Socket::Woken::Timeout:
        return WaitResult::Timeout;
      case Win32Socket::Woken::Woken:
        if (Win32Console::take_control_break()) events_.brk = true;
        if (Win32Console::control_end() != Win32Console::End::None)
          events_.end_with(EndReason::HangUp);
        break;
    }
  }
}

size_t WindowsSocketTerminal::read_input(uint8_t* buf, size_t cap) {
  const size_t n = std::min(cap, typed_.size());
  std::copy_n(typed_.begin(), n, buf);
  typed_.erase(typed_.begin(), typed_.begin() + static_cast<std::ptrdiff_t>(n));
  return n;
}

TerminalEvents WindowsSocketTerminal::take_events() {
  const TerminalEvents taken = events_;
  events_ = TerminalEvents{};
  return taken;
}

}  // namespace vorla
