// Limits on a caller's session, over any byte terminal: a caller who types
// nothing for the idle time, or whose time on the BBS runs out, is told so
// in one line on row 25 and let go as at a hang-up (the answers given are
// kept, the terminal is put back). The line stays on the caller's screen:
// nothing is drawn after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "console/byte_terminal.h"
#include "console/clock.h"

namespace vorla {

inline constexpr const char* IDLE_NOTICE = "You have been idle too long. Goodbye.";
inline constexpr const char* TIME_UP_NOTICE = "Your time is up. Goodbye.";

class SessionLimit final : public ByteTerminal {
 public:
  // idle_ms: how long without a key (0: no limit); time_left_ms: how
  // long the whole session may last from now (negative: no limit).
  // fresh_line: after the notice, the cursor goes to the next line for
  // whatever writes to the terminal next (a shell, the BBS); not where the
  // connection closes with the program (the screen would scroll).
  SessionLimit(ByteTerminal& inner, Clock& clock, uint64_t idle_ms, int64_t time_left_ms,
               bool fresh_line);

  void take_terminal() override;
  void release_terminal() override;
  bool cp437_mode() const override { return inner_.cp437_mode(); }
  uint64_t esc_alone_ms() const override { return inner_.esc_alone_ms(); }
  TermSize size() override { return inner_.size(); }
  bool write_out(const char* data, size_t n) override;
  WaitResult wait(int timeout_ms, bool for_input) override;
  size_t read_input(uint8_t* buf, size_t cap) override;
  void key_decoded() override;
  TerminalEvents take_events() override;
  void give_back(const char* bytes, size_t n) override { inner_.give_back(bytes, n); }
  bool gives_key_codes() const override { return inner_.gives_key_codes(); }

  // The notice's bytes: row 25 from column 1, in light grey on black.
  static std::string notice_bytes(const char* text);

 private:
  static constexpr uint64_t NONE = UINT64_MAX;
  uint64_t deadline() const;
  void let_go();

  ByteTerminal& inner_;
  Clock& clock_;
  uint64_t idle_ms_;
  uint64_t end_at_ = NONE;  // when the time left runs out
  uint64_t last_key_ = 0;
  bool fresh_line_;
  bool let_go_ = false;
};

}  // namespace vorla
