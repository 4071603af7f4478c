#include "console/windows/socket_terminal.h"

#include <string_view>

#include "console/terminal_bytes.h"
#include "console/windows/win32_console.h"

namespace vorla {

WindowsSocketTerminal::WindowsSocketTerminal(uint64_t handle, TelnetLimits limits)
    : SessionTerminal(socket_, TelnetProtocol::Mode::Passive, limits) {
  adopted_ = socket_.adopt(handle);
}

void WindowsSocketTerminal::service_system(TerminalEvents& events) {
  if (Win32Console::take_control_break()) events.brk = true;
  if (Win32Console::control_end() != Win32Console::End::None) events.end_with(EndReason::HangUp);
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
  if (!setup.empty()) write_out(setup.data(), setup.size());
}

void WindowsSocketTerminal::release_terminal() {
  if (!taken_) return;
  taken_ = false;
  const std::string_view restore = terminal_restore_bytes(cp437_mode());
  write_out(restore.data(), restore.size());
  socket_.also_wake_on(nullptr);
  Win32Console::unwatch_controls();
}

}  // namespace vorla
