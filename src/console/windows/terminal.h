// The Windows console as the program's terminal: the same renderer's UTF-8
// output with virtual terminal sequences, keys straight from the console's
// input records as PC codes, and the clock.
#pragma once

#include "console/byte_terminal.h"
#include "console/clock.h"
#include "console/windows/win32_console.h"

namespace vorla {

class WindowsTerminal final : public ByteTerminal {
 public:
  WindowsTerminal() = default;
  ~WindowsTerminal() override;
  WindowsTerminal(const WindowsTerminal&) = delete;
  WindowsTerminal& operator=(const WindowsTerminal&) = delete;

  void take_terminal() override;
  void release_terminal() override;
  bool cp437_mode() const override { return false; }
  bool gives_key_codes() const override { return console_; }
  TermSize size() override;
  bool write_out(const char* data, size_t n) override;
  WaitResult wait(int timeout_ms, bool for_input) override;
  size_t read_input(uint8_t* buf, size_t cap) override;
  TerminalEvents take_events() override;
  void give_back(const char* bytes, size_t n) override;

 private:
  // Writes without touching the events; false once the output is gone.
  bool put(const char* data, size_t n);

  Win32Console win_;
  bool taken_ = false;
  bool console_ = false;  // keys come from the console (standard input is one)
  bool output_gone_ = false;
  TerminalEvents events_{};
};

class WindowsClock final : public Clock {
 public:
  uint64_t now_ms() override;
};

}  // namespace vorla
