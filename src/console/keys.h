// The codes read_key returns that the program compares against: character
// codes, and the scan codes that follow a 0 for keys without a character.
#pragma once

#include <cstdint>

namespace vorla {

inline constexpr uint8_t KEY_EXTENDED = 0;  // a scan code follows
inline constexpr uint8_t KEY_CTRL_A = 1;
inline constexpr uint8_t KEY_CTRL_D = 4;
inline constexpr uint8_t KEY_CTRL_F = 6;
inline constexpr uint8_t KEY_BELL = 7;
inline constexpr uint8_t KEY_BACKSPACE = 8;
inline constexpr uint8_t KEY_LINE_FEED = 10;
inline constexpr uint8_t KEY_ENTER = 13;
inline constexpr uint8_t KEY_CTRL_S = 19;
inline constexpr uint8_t KEY_ESC = 27;

// PC scan codes of the keys without a character code.
inline constexpr uint8_t SCAN_F1 = 59;  // F1-F10 are 59-68
inline constexpr uint8_t SCAN_HOME = 71;
inline constexpr uint8_t SCAN_UP = 72;
inline constexpr uint8_t SCAN_PGUP = 73;
inline constexpr uint8_t SCAN_LEFT = 75;
inline constexpr uint8_t SCAN_RIGHT = 77;
inline constexpr uint8_t SCAN_END = 79;
inline constexpr uint8_t SCAN_DOWN = 80;
inline constexpr uint8_t SCAN_PGDN = 81;
inline constexpr uint8_t SCAN_INS = 82;
inline constexpr uint8_t SCAN_DEL = 83;
inline constexpr uint8_t SCAN_F11 = 133;
inline constexpr uint8_t SCAN_F12 = 134;

// The PC's Alt scan code for a letter (either case) or digit; 0 for others.
constexpr uint8_t alt_scan_of(uint32_t c) {
  constexpr uint8_t LETTERS[26] = {
      30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // A-M
      49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // N-Z
  };
  if (c >= 'a' && c <= 'z') return LETTERS[c - 'a'];
  if (c >= 'A' && c <= 'Z') return LETTERS[c - 'A'];
  if (c >= '1' && c <= '9') return static_cast<uint8_t>(120 + (c - '1'));
  if (c == '0') return 129;
  return 0;
}

// ESC with nothing after it for this long is the ESC key (a line whose
// sequences may come split across packets waits longer).
inline constexpr uint64_t ESC_ALONE_MS = 50;

}  // namespace vorla
