// Key records of the Windows console (ReadConsoleInputW) to the codes of a PC
// keyboard. Plain types only, so the mapping is tested on every system.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/key_decoder.h"

namespace vorla {

// The fields of a KEY_EVENT_RECORD that matter.
struct ConsoleKey {
  bool down = true;
  uint16_t vk = 0;     // virtual key
  uint16_t scan = 0;   // hardware scan code
  char16_t ch = 0;     // the UTF-16 unit the key types, 0 if none
  uint32_t state = 0;  // dwControlKeyState
};

// dwControlKeyState bits, as the console defines them.
inline constexpr uint32_t KEY_RIGHT_ALT = 0x0001;
inline constexpr uint32_t KEY_LEFT_ALT = 0x0002;
inline constexpr uint32_t KEY_RIGHT_CTRL = 0x0004;
inline constexpr uint32_t KEY_LEFT_CTRL = 0x0008;
inline constexpr uint32_t KEY_SHIFT = 0x0010;
inline constexpr uint32_t KEY_ENHANCED = 0x0100;

// Appends the codes of one press (a record with a repeat count of n is n
// presses): a character as its CP437 code, an extended key as 0 and its scan
// code, Alt with a letter or digit as 0 and the PC's Alt scan code. Key
// releases give nothing, except the release of Alt that ends an Alt+keypad
// entry, which carries the character entered. Ctrl-C and Ctrl-Break never
// arrive as keys: they are the break.
void map_console_key(const ConsoleKey& key, KeyCodes& out);

// The other way round, for keys handed back to the console: the key record
// (a press) that gives the PC codes at codes[0..n); returns how many codes it
// stands for (0 when n is 0). Where no key gives them, key.vk and key.ch stay
// 0 and the codes are passed over.
size_t key_for_codes(const uint8_t* codes, size_t n, ConsoleKey& key);

}  // namespace vorla
