// The POSIX terminal: standard input and output of the process, the tty's
// modes, and the signals a terminal program has to answer (breaks, resizes,
// suspends, hang-ups, crashes), told to the console as system-neutral events.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "console/byte_terminal.h"
#include "console/posix/clock.h"

namespace vorla {

// Whether a terminal of this TERM takes raw CP437 bytes (BBS clients) rather
// than UTF-8. A null TERM is not one.
bool term_wants_cp437(const char* term);

class PosixTerminal final : public ByteTerminal {
 public:
  // Reads TERM, nothing else. One PosixTerminal holds the terminal at a time:
  // the signal handlers it installs are process-wide.
  PosixTerminal();
  ~PosixTerminal() override;
  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;

  void take_terminal() override;
  void release_terminal() override;
  void give_back(const char* bytes, size_t n) override;
  bool cp437_mode() const override { return cp437_; }
  TermSize size() override;
  bool write_out(const char* data, size_t n) override;
  WaitResult wait(int timeout_ms, bool for_input) override;
  size_t read_input(uint8_t* buf, size_t cap) override;
  TerminalEvents take_events() override;

 private:
  // Turns the signals caught since the last look into events; a pending
  // suspend is carried out here (the process stops inside this call).
  void service_signals();
  // Stops the program (whole_job: its whole process group, as Ctrl-Z at a
  // terminal does) with the terminal given back, and takes it again after.
  void suspend(bool whole_job);
  // What the bytes read from a tty whose signal keys are off stand for:
  // Ctrl-\ becomes the break's byte; at a Ctrl-Z the read ends, the suspend
  // is noted and the bytes after it are held. How many bytes are keys.
  size_t signal_keys(uint8_t* buf, size_t n);
  void retake();
  void set_raw_mode();
  void restore_modes();
  // Puts bytes handed back into the tty's input queue again (see give_back).
  void push_back_input();
  // Writes to the terminal without touching the events; false when the
  // output is gone or a hang-up cut the write short.
  bool put(const char* data, size_t n);
  void lose_output();
  void lose_input(bool hang_up);

  PosixClock clock_;
  bool cp437_ = false;
  bool taken_ = false;
  bool stdin_tty_ = false;
  bool have_modes_ = false;
  bool input_gone_ = false;
  bool output_gone_ = false;
  bool hung_up_ = false;
  bool suspend_key_ = false;  // Ctrl-Z read, the stop not yet carried out
  std::string held_;          // bytes read after that Ctrl-Z
  termios found_modes_{};
  std::string setup_;
  std::string restore_;
  int wake_read_ = -1;  // the signals' wake pipe
  TerminalEvents events_{};
  std::string given_back_;
};

}  // namespace vorla
