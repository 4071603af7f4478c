/*
 * WindowsTerminal drives a Win32Console. take_terminal opens it, prepares the crash restore and
 * sends the setup bytes. release_terminal sends the restore bytes and closes it. A failed write
 * sets output_gone_, after which every later write is refused. write_out turns that failure into a
 * hang-up event. Events build up in events_, and take_events hands them over once and clears them.
 */
#include "console/windows/terminal.h"

#include <windows.h>

#include <string>

#include "console/terminal_bytes.h"

namespace vorla {

WindowsTerminal::~WindowsTerminal() {
  if (taken_) release_terminal();
}

void WindowsTerminal::take_terminal() {
  if (taken_) return;
  taken_ = true;
  console_ = win_.open();
  const std::string_view restore = terminal_restore_bytes(false);
  // This must come after open(), since prepare_crash_restore does nothing until the console is
  // taken. It comes before the setup bytes, so a crash after setup still restores the terminal.
  win_.prepare_crash_restore(restore.data(), restore.size());
  const std::string_view setup = terminal_setup_bytes(false);
  put(setup.data(), setup.size());
}

void WindowsTerminal::release_terminal() {
  if (!taken_) return;
  taken_ = false;
  const std::string_view restore = terminal_restore_bytes(false);
  // Once the output has failed, the restore bytes are not sent.
  if (!output_gone_) put(restore.data(), restore.size());
  win_.close();
}

TermSize WindowsTerminal::size() { return win_.size(); }

bool WindowsTerminal::put(const char* data, size_t n) {
  if (output_gone_) return false;
  if (!win_.write(data, n)) output_gone_ = true;
  return !output_gone_;
}

bool WindowsTerminal::write_out(const char* data, size_t n) {
  if (put(data, n)) return true;
  events_.output_gone = true;
  events_.end_with(EndReason::HangUp);
  return false;
}

WaitResult WindowsTerminal::wait(int timeout_ms, bool for_input) {
  if (events_.any()) return WaitResult::Event;
  // With no console there are no keys, so waiting for input or waiting forever could never end. A
  // finite pause still waits.
  if (!console_ && (for_input || timeout_ms < 0)) {
    // Keys come only from a console: input that is none has ended.
    events_.end_with(EndReason::EndOfInput);
    return WaitResult::Event;
  }
  switch (win_.wait(timeout_ms, for_input)) {
    case Win32Console::Woken::Key:
      return WaitResult::Ready;
    case Win32Console::Woken::Timeout:
      return WaitResult::Timeout;
    case Win32Console::Woken::Event:
      break;
  }
  return WaitResult::Event;
}

void WindowsTerminal::give_back(const char* bytes, size_t n) {
  if (console_) win_.give_back(reinterpret_cast<const uint8_t*>(bytes), n);
}

size_t WindowsTerminal::read_input(uint8_t* buf, size_t cap) {
  return console_ ? win_.read_codes(buf, cap) : 0;
}

TerminalEvents WindowsTerminal::take_events() {
  // After release, only events already stored are returned. The console's end stays set, so every
  // call while taken reports it again.
  if (taken_) {
    const Win32Console::Events e = win_.take_events();
    if (e.brk) events_.brk = true;
    if (e.resized) events_.redraw = true;
    // Closing the window, logging off and shutting down end the program as
    // a hang-up does: the answers are kept.
    if (e.end != Win32Console::End::None) events_.end_with(EndReason::HangUp);
    if (e.gone) {
      output_gone_ = true;
      events_.output_gone = true;
      events_.end_with(EndReason::HangUp);
    }
  }
  // Copied out and then reset, so a break or redraw is reported once.
  const TerminalEvents taken = events_;
  events_ = TerminalEvents{};
  return taken;
}

uint64_t WindowsClock::now_ms() { return GetTickCount64(); }

}  // namespace vorla
