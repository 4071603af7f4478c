// Turns the bytes a terminal sends into the codes of a PC keyboard.
#pragma once

#include <cstdint>
#include <optional>

#include "console/keys.h"

namespace vorla {

// Up to a few codes produced by one byte (an extended key gives 0, scan).
struct KeyCodes {
  static constexpr int CAP = 8;
  uint8_t code[CAP] = {};
  int count = 0;
  bool brk = false;  // byte 3 (Ctrl-C where input is not a terminal): Ctrl-Break
  void push(uint8_t c) {
    if (count < CAP) code[count++] = c;
  }
};

inline constexpr uint64_t SEQUENCE_REST_MS = 1000;  // rest of an escape sequence awaited

class KeyDecoder {
 public:
  // cp437: bytes 128-255 are CP437 codes themselves; else input is UTF-8.
  // esc_alone_ms: how long a lone ESC waits for more before it is the ESC
  // key (longer on a line that may split a sequence across packets). An LF
  // or NUL within that time after a CR is part of its Enter; a later one is
  // a key of its own (Ctrl-J, Ctrl-Space).
  explicit KeyDecoder(bool cp437, uint64_t esc_alone_ms = ESC_ALONE_MS)
      : cp437_(cp437), esc_alone_ms_(esc_alone_ms) {}

  // Feeds one byte that arrived at now_ms; appends the codes it completes.
  // A pending ESC whose time ran out before this byte is resolved first.
  void feed(uint8_t byte, uint64_t now_ms, KeyCodes& out);

  // When a partial sequence is held: the time at which it resolves on its
  // own if nothing more comes.
  std::optional<uint64_t> deadline() const;

  // Resolves what is held if its deadline has come (ESC alone gives 27; an
  // unfinished sequence is dropped).
  void expire(uint64_t now_ms, KeyCodes& out);

  bool pending() const;

  // Whether part of a key has come and the rest is still due (an escape
  // sequence, or a UTF-8 character cut short so far).
  bool holds_partial() const { return state_ != State::Ground || utf8_need_ > 0; }

 private:
  enum class State : uint8_t { Ground, Esc, Csi, Ss3 };
  static constexpr int MAX_PARAMS = 16;

  void ground(uint8_t byte, uint64_t now_ms, KeyCodes& out);
  void after_esc(uint8_t byte, uint64_t now_ms, KeyCodes& out);
  void in_sequence(uint8_t byte, uint64_t now_ms, KeyCodes& out);
  void finish_sequence(uint8_t final_byte, KeyCodes& out) const;
  void utf8_byte(uint8_t byte, KeyCodes& out);

  bool cp437_;
  uint64_t esc_alone_ms_;
  State state_ = State::Ground;
  uint64_t started_ms_ = 0;  // when the ESC of the held sequence came
  bool after_cr_ = false;    // the last byte was CR: an LF or NUL soon after is part of it
  uint64_t cr_ms_ = 0;       // when that CR came
  // The sequence being read: its parameter bytes, whether they overflowed,
  // whether an intermediate byte came, and ESC [ [ (Linux console F1-F5).
  uint8_t params_[MAX_PARAMS] = {};
  int param_len_ = 0;
  bool param_overflow_ = false;
  bool intermediate_ = false;
  bool linux_fkey_ = false;
  // A UTF-8 character being read: its bits so far, the bytes still due, its length.
  uint32_t utf8_cp_ = 0;
  int utf8_need_ = 0;
  int utf8_len_ = 0;
};

}  // namespace vorla
