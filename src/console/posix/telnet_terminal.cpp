#include "console/posix/telnet_terminal.h"

#include <signal.h>

#include <string_view>

#include "console/posix/signals.h"
#include "console/terminal_bytes.h"

namespace vorla {

TelnetTerminal::TelnetTerminal(int in_fd, int out_fd, TelnetProtocol::Mode mode, bool crash_restore,
                               TelnetLimits limits)
    : posix::TelnetLinkHolder(in_fd, out_fd),
      SessionTerminal(link_, mode, limits),
      crash_restore_(crash_restore) {}

TelnetTerminal::~TelnetTerminal() {
  if (taken_) release_terminal();
  posix::restore_sigpipe();
}

void TelnetTerminal::take_terminal() {
  if (taken_) return;
  taken_ = true;
  link_.wake_on(posix::install_signal_handlers());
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
  if (!output_gone()) session_.send(restore.data(), restore.size());
  posix::remove_signal_handlers(session_.gone());
  link_.wake_on(-1);
}

void TelnetTerminal::service_system(TerminalEvents& events) {
  posix::drain_wake_pipe();
  if (posix::take_signal(SIGINT)) events.brk = true;
  if (posix::take_signal(SIGQUIT)) events.brk = true;
  if (posix::take_signal(SIGHUP)) events.end_with(EndReason::HangUp, 128 + SIGHUP);
  // SIGTERM, and every other signal that would otherwise kill the program.
  while (const int sig = posix::take_end_signal()) events.end_with(EndReason::Terminate, 128 + sig);
  // No terminal to give back or to size: a stop or resize signal means
  // nothing to a caller on a socket.
  posix::take_signal(SIGWINCH);
  posix::take_signal(SIGTSTP);
  posix::take_signal(SIGCONT);
}

}  // namespace vorla
