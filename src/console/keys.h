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

inline constexpr uint8_t SCAN_UP = 72;
inline constexpr uint8_t SCAN_DOWN = 80;

// ESC with nothing after it for this long is the ESC key (a line whose
// sequences may come split across packets waits longer).
inline constexpr uint64_t ESC_ALONE_MS = 50;

}  // namespace vorla
