#include "console/windows/console_keys.h"

#include "console/cp437.h"
#include "console/keys.h"

namespace vorla {
namespace {

// Virtual keys, as the console gives them.
constexpr uint16_t VK_BACK_KEY = 0x08;
constexpr uint16_t VK_MENU_KEY = 0x12;  // Alt
constexpr uint16_t VK_ESCAPE_KEY = 0x1B;
constexpr uint16_t VK_PRIOR_KEY = 0x21;
constexpr uint16_t VK_NEXT_KEY = 0x22;
constexpr uint16_t VK_END_KEY = 0x23;
constexpr uint16_t VK_HOME_KEY = 0x24;
constexpr uint16_t VK_LEFT_KEY = 0x25;
constexpr uint16_t VK_UP_KEY = 0x26;
constexpr uint16_t VK_RIGHT_KEY = 0x27;
constexpr uint16_t VK_DOWN_KEY = 0x28;
constexpr uint16_t VK_INSERT_KEY = 0x2D;
constexpr uint16_t VK_DELETE_KEY = 0x2E;
constexpr uint16_t VK_F1_KEY = 0x70;
constexpr uint16_t VK_F12_KEY = 0x7B;

// The PC scan code of a key without a character code; 0 for other keys.
uint8_t extended_scan(uint16_t vk) {
  switch (vk) {
    case VK_HOME_KEY:
      return SCAN_HOME;
    case VK_UP_KEY:
      return SCAN_UP;
    case VK_PRIOR_KEY:
      return SCAN_PGUP;
    case VK_LEFT_KEY:
      return SCAN_LEFT;
    case VK_RIGHT_KEY:
      return SCAN_RIGHT;
    case VK_END_KEY:
      return SCAN_END;
    case VK_DOWN_KEY:
      return SCAN_DOWN;
    case VK_NEXT_KEY:
      return SCAN_PGDN;
    case VK_INSERT_KEY:
      return SCAN_INS;
    case VK_DELETE_KEY:
      return SCAN_DEL;
    default:
      break;
  }
  if (vk >= VK_F1_KEY && vk < VK_F1_KEY + 10)
    return static_cast<uint8_t>(SCAN_F1 + (vk - VK_F1_KEY));
  if (vk == VK_F1_KEY + 10) return SCAN_F11;
  if (vk == VK_F12_KEY) return SCAN_F12;
  return 0;
}

// The PC's Alt scan code of the key that types a letter or digit (its
// virtual key is the letter's capital or the digit); 0 for other keys.
uint8_t alt_scan(uint16_t vk) { return vk >= 'a' && vk <= 'z' ? 0 : alt_scan_of(vk); }

// The virtual key whose PC scan code (a key without a character) this is.
uint16_t vk_of_scan(uint8_t scan) {
  for (uint16_t vk = VK_PRIOR_KEY; vk <= VK_F12_KEY; ++vk)
    if (extended_scan(vk) == scan) return vk;
  return 0;
}

// The letter or digit key whose Alt scan code this is.
uint16_t vk_of_alt_scan(uint8_t scan) {
  for (uint16_t vk = '0'; vk <= 'Z'; ++vk)
    if (alt_scan(vk) == scan) return vk;
  return 0;
}

void push_character(char16_t ch, KeyCodes& out) {
  if (ch == 0 || ch == 3) return;  // no character; Ctrl-C is the break, never a key
  if (ch == 127) {                 // Ctrl-Backspace: a Backspace, as DEL is on a terminal
    out.push(8);
    return;
  }
  if (ch < 32) {  // Enter, Tab, Backspace, ESC, Ctrl+letter
    out.push(static_cast<uint8_t>(ch));
    return;
  }
  const int code = unicode_to_cp437(ch);  // a lone surrogate half has none
  if (code >= 0) out.push(static_cast<uint8_t>(code));
}

}  // namespace

void map_console_key(const ConsoleKey& key, KeyCodes& out) {
  if (!key.down) {
    // Alt+keypad digits: the character comes with the release of Alt.
    if (key.vk == VK_MENU_KEY) push_character(key.ch, out);
    return;
  }
  const bool alt = (key.state & (KEY_LEFT_ALT | KEY_RIGHT_ALT)) != 0;
  const bool ctrl = (key.state & (KEY_LEFT_CTRL | KEY_RIGHT_CTRL)) != 0;
  const bool alt_only = alt && !ctrl;  // Ctrl+Alt is AltGr: it types characters

  if (const uint8_t scan = extended_scan(key.vk)) {
    // With Alt held, the keypad (not the grey keys) enters a character code.
    if (alt_only && !(key.state & KEY_ENHANCED) && key.vk < VK_F1_KEY) return;
    out.push(0);
    out.push(scan);
    return;
  }
  if (alt_only) {
    if (const uint8_t scan = alt_scan(key.vk)) {
      out.push(0);
      out.push(scan);
    }
    return;  // Alt with any other key types nothing
  }
  if (key.vk == VK_ESCAPE_KEY) {
    out.push(27);
    return;
  }
  if (key.vk == VK_BACK_KEY && key.ch == 0) {
    out.push(8);
    return;
  }
  if (ctrl && key.vk == '2' && key.ch == 0) {  // Ctrl-@
    out.push(0);
    out.push(3);
    return;
  }
  push_character(key.ch, out);
}

size_t key_for_codes(const uint8_t* codes, size_t n, ConsoleKey& key) {
  if (n == 0) return 0;
  key = ConsoleKey{};
  const uint8_t c = codes[0];
  if (c == 0) {
    if (n < 2) return 1;  // half an extended key: nothing to give
    if (const uint16_t vk = vk_of_scan(codes[1])) {
      key.vk = vk;
      key.state = vk < VK_F1_KEY ? KEY_ENHANCED : 0;
    } else if (const uint16_t letter = vk_of_alt_scan(codes[1])) {
      key.vk = letter;
      key.state = KEY_LEFT_ALT;
    } else if (codes[1] == 3) {  // Ctrl-@
      key.vk = '2';
      key.state = KEY_LEFT_CTRL;
    }
    return 2;
  }
  switch (c) {
    case 8:
      key.vk = VK_BACK_KEY;
      break;
    case 9:
      key.vk = 0x09;
      break;
    case 13:
      key.vk = 0x0D;
      break;
    case 27:
      key.vk = VK_ESCAPE_KEY;
      break;
    default:
      if (c >= 1 && c <= 26) {  // Ctrl+letter
        key.vk = static_cast<uint16_t>('A' + c - 1);
        key.state = KEY_LEFT_CTRL;
      }
      break;
  }
  key.ch = c < 32 ? static_cast<char16_t>(c) : static_cast<char16_t>(CP437_TO_UNICODE[c]);
  if (c >= 'a' && c <= 'z') key.vk = static_cast<uint16_t>(c - 'a' + 'A');
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) key.vk = c;
  return 1;
}

}  // namespace vorla
