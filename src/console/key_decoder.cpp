// Terminal bytes to PC key codes: control bytes, escape sequences with their
// timing, Alt combinations and UTF-8 characters.
#include "console/key_decoder.h"

#include <algorithm>

#include "console/cp437.h"
#include "console/keys.h"

namespace vorla {
namespace {

constexpr uint8_t ESC = 27;

// The PC's Alt scan code for a letter (either case) or digit; 0 for others.
uint8_t alt_scan(uint8_t b) { return alt_scan_of(b); }

// The scan code of a key sent as ESC [ n ~; 0 if n names no key.
uint8_t tilde_scan(int n) {
  switch (n) {
    case 1:
    case 7:
      return SCAN_HOME;
    case 2:
      return SCAN_INS;
    case 3:
      return SCAN_DEL;
    case 4:
    case 8:
      return SCAN_END;
    case 5:
      return SCAN_PGUP;
    case 6:
      return SCAN_PGDN;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return static_cast<uint8_t>(SCAN_F1 + (n - 11));  // F1-F5
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return static_cast<uint8_t>(SCAN_F1 + 5 + (n - 17));  // F6-F10
    case 23:
      return SCAN_F11;
    case 24:
      return SCAN_F12;
    default:
      return 0;
  }
}

// The scan code of a key sent as ESC [ (1;m) X or ESC O X; 0 if X names none.
uint8_t letter_scan(uint8_t final_byte) {
  switch (final_byte) {
    case 'A':
      return SCAN_UP;
    case 'B':
      return SCAN_DOWN;
    case 'C':
      return SCAN_RIGHT;
    case 'D':
      return SCAN_LEFT;
    case 'H':
      return SCAN_HOME;
    case 'F':
      return SCAN_END;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return static_cast<uint8_t>(SCAN_F1 + (final_byte - 'P'));  // F1-F4
    default:
      return 0;
  }
}

void push_extended(KeyCodes& out, uint8_t scan) {
  out.push(0);
  out.push(scan);
}

}  // namespace

void KeyDecoder::feed(uint8_t byte, uint64_t now_ms, KeyCodes& out) {
  expire(now_ms, out);
  switch (state_) {
    case State::Ground:
      ground(byte, now_ms, out);
      break;
    case State::Esc:
      after_esc(byte, now_ms, out);
      break;
    case State::Csi:
    case State::Ss3:
      in_sequence(byte, now_ms, out);
      break;
  }
}

std::optional<uint64_t> KeyDecoder::deadline() const {
  switch (state_) {
    case State::Ground:
      return std::nullopt;
    case State::Esc:
      return started_ms_ + esc_alone_ms_;
    case State::Csi:
    case State::Ss3:
      return started_ms_ + SEQUENCE_REST_MS;
  }
  return std::nullopt;
}

void KeyDecoder::expire(uint64_t now_ms, KeyCodes& out) {
  const std::optional<uint64_t> due = deadline();
  if (!due || now_ms < *due) return;
  if (state_ == State::Esc) out.push(ESC);
  state_ = State::Ground;  // an unfinished sequence is dropped
}

bool KeyDecoder::pending() const { return state_ != State::Ground; }

void KeyDecoder::ground(uint8_t byte, uint64_t now_ms, KeyCodes& out) {
  const bool after_cr = after_cr_ && now_ms - cr_ms_ < esc_alone_ms_;
  after_cr_ = false;
  if (utf8_need_ > 0) {
    if ((byte & 0xC0) == 0x80) {
      utf8_byte(byte, out);
      return;
    }
    utf8_need_ = 0;  // cut short: the character is lost, this byte counts afresh
  }
  if (byte >= 0x80) {
    if (cp437_) {
      out.push(byte);
    } else {
      utf8_byte(byte, out);
    }
    return;
  }
  switch (byte) {
    case 13:
      out.push(13);
      after_cr_ = true;
      cr_ms_ = now_ms;
      break;
    case 10:
      if (!after_cr) out.push(13);
      break;
    case 0:  // Ctrl-Space: the PC's Ctrl-@
      if (!after_cr) push_extended(out, 3);
      break;
    case 3:
      out.brk = true;
      break;
    case 8:
    case 127:
      out.push(8);
      break;
    case ESC:
      state_ = State::Esc;
      started_ms_ = now_ms;
      break;
    default:
      out.push(byte);
      break;
  }
}

void KeyDecoder::after_esc(uint8_t byte, uint64_t now_ms, KeyCodes& out) {
  if (byte == '[' || byte == 'O') {
    state_ = byte == '[' ? State::Csi : State::Ss3;
    param_len_ = 0;
    param_overflow_ = false;
    intermediate_ = false;
    linux_fkey_ = false;
    return;
  }
  state_ = State::Ground;
  if (const uint8_t scan = alt_scan(byte)) {
    push_extended(out, scan);
    return;
  }
  out.push(ESC);
  ground(byte, now_ms, out);
}

void KeyDecoder::in_sequence(uint8_t byte, uint64_t now_ms, KeyCodes& out) {
  if (byte >= 0x30 && byte <= 0x3F) {  // parameter byte
    if (param_len_ < MAX_PARAMS) {
      params_[param_len_++] = byte;
    } else {
      param_overflow_ = true;
    }
    return;
  }
  if (byte >= 0x20 && byte <= 0x2F) {  // intermediate byte
    intermediate_ = true;
    return;
  }
  if (byte >= 0x40 && byte <= 0x7E) {  // final byte
    if (state_ == State::Csi && byte == '[' && param_len_ == 0 && !intermediate_ && !linux_fkey_) {
      linux_fkey_ = true;  // ESC [ [ A..E
      return;
    }
    finish_sequence(byte, out);
    state_ = State::Ground;
    return;
  }
  // A control, DEL or a byte above 127 is no part of a sequence: what came so
  // far is dropped and the byte is taken on its own.
  state_ = State::Ground;
  ground(byte, now_ms, out);
}

void KeyDecoder::finish_sequence(uint8_t final_byte, KeyCodes& out) const {
  if (param_overflow_ || intermediate_) return;
  // The first parameter (-1 when absent); later ones are modifiers and are
  // ignored. Private markers (< = > ?) and sub-parameters (:) name no key.
  int first = -1;
  bool in_first = true;
  for (int i = 0; i < param_len_; ++i) {
    const uint8_t p = params_[i];
    if (p == ';') {
      in_first = false;
    } else if (p < '0' || p > '9') {
      return;
    } else if (in_first) {
      first = std::min((first < 0 ? 0 : first) * 10 + (p - '0'), 9999);  // no key is above
    }
  }

  uint8_t scan = 0;
  if (linux_fkey_) {
    if (param_len_ == 0 && final_byte >= 'A' && final_byte <= 'E')
      scan = static_cast<uint8_t>(SCAN_F1 + (final_byte - 'A'));
  } else if (final_byte == '~') {
    if (state_ == State::Csi && first >= 0) scan = tilde_scan(first);
  } else if (first == -1 || first == 1) {
    scan = letter_scan(final_byte);
  }
  if (scan != 0) push_extended(out, scan);
}

void KeyDecoder::utf8_byte(uint8_t byte, KeyCodes& out) {
  if (utf8_need_ == 0) {  // a lead byte
    if (byte >= 0xC2 && byte <= 0xDF) {
      utf8_cp_ = byte & 0x1Fu;
      utf8_need_ = utf8_len_ = 2;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      utf8_cp_ = byte & 0x0Fu;
      utf8_need_ = utf8_len_ = 3;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      utf8_cp_ = byte & 0x07u;
      utf8_need_ = utf8_len_ = 4;
    } else {
      return;  // a stray continuation byte or one that never starts a character
    }
    --utf8_need_;
    return;
  }
  utf8_cp_ = (utf8_cp_ << 6) | (byte & 0x3Fu);
  if (--utf8_need_ > 0) return;
  const uint32_t cp = utf8_cp_;
  const uint32_t least = utf8_len_ == 2 ? 0x80 : utf8_len_ == 3 ? 0x800 : 0x10000;
  if (cp < least || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return;
  const int code = unicode_to_cp437(static_cast<char32_t>(cp));
  if (code >= 0) out.push(static_cast<uint8_t>(code));
}

}  // namespace vorla
