/*
 * Tests the mapping from console key records to the PC key codes the program reads, and the
 * mapping back. Each record is filled by the table with whether the key went down, a virtual key,
 * a scan code, a UTF-16 character and modifier bits. A key gives one CP437 byte, or 0 followed by
 * a scan code, or nothing at all for releases, lone modifiers and Ctrl-C. key_for_codes rebuilds a
 * record from those codes, and the second test checks that mapping it again gives the same codes.
 */
#include "console/windows/console_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorla {
namespace {

// Maps the key into a KeyCodes and keeps its first count codes, so a key that gives nothing
// compares equal to an empty vector.
std::vector<int> codes_of(const ConsoleKey& key) {
  KeyCodes out;
  map_console_key(key, out);
  return {out.code, out.code + out.count};
}

constexpr uint32_t ALT = KEY_LEFT_ALT;
constexpr uint32_t CTRL = KEY_LEFT_CTRL;
// AltGr arrives as right Alt together with left Ctrl; the table expects its character, not a Ctrl
// or Alt code.
constexpr uint32_t ALTGR = KEY_RIGHT_ALT | KEY_LEFT_CTRL;
// The enhanced bit marks grey and keypad keys; the table expects the same codes with it or without
// it.
constexpr uint32_t GREY = KEY_ENHANCED;

struct Case {
  const char* what;
  ConsoleKey key;
  std::vector<int> codes;
};

TEST(ConsoleKeysTest, KeyRecordsBecomePcCodes) {
  // Extended codes are not always the raw scan code. F11 with scan code 87 gives 0, 133, and F12
  // gives 0, 134. Alt-1 with scan code 2 gives 0, 120, and Alt-0 with scan code 11 gives 0, 129.
  // Alt-A with scan code 16 still gives 0, 30, so Alt letters are picked by virtual key and not by
  // layout. Ctrl-@ gives 0, 3 while Ctrl-C gives nothing.
  const Case cases[] = {
      // Characters: their CP437 codes.
      {"a", {true, 'A', 30, u'a', 0}, {'a'}},
      {"shifted A", {true, 'A', 30, u'A', KEY_SHIFT}, {'A'}},
      {"e acute", {true, 0, 0, u'\u00E9', 0}, {130}},
      {"pound", {true, 0, 0, u'\u00A3', 0}, {156}},
      {"one half", {true, 0, 0, u'\u00BD', 0}, {171}},
      {"no CP437 code (euro)", {true, 0, 0, u'\u20AC', 0}, {}},
      {"replacement character", {true, 0, 0, u'\uFFFD', 0}, {}},
      {"lone surrogate half", {true, 0, 0, u'\xD83D', 0}, {}},
      {"AltGr types its character", {true, 'Q', 16, u'@', ALTGR}, {'@'}},
      // Editing and control keys.
      {"Enter", {true, 0x0D, 28, u'\r', 0}, {13}},
      {"keypad Enter", {true, 0x0D, 28, u'\r', GREY}, {13}},
      {"Tab", {true, 0x09, 15, u'\t', 0}, {9}},
      {"Backspace", {true, 0x08, 14, u'\b', 0}, {8}},
      {"Backspace without a character", {true, 0x08, 14, 0, 0}, {8}},
      {"Ctrl-Backspace", {true, 0x08, 14, 127, CTRL}, {8}},
      {"ESC", {true, 0x1B, 1, 27, 0}, {27}},
      {"ESC without a character", {true, 0x1B, 1, 0, 0}, {27}},
      {"Ctrl-A", {true, 'A', 30, 1, CTRL}, {1}},
      {"Ctrl-S", {true, 'S', 31, 19, CTRL}, {19}},
      {"Ctrl-C is never a key", {true, 'C', 46, 3, CTRL}, {}},
      {"Ctrl-Break is never a key", {true, 0x03, 70, 3, CTRL | GREY}, {}},
      {"Ctrl-@", {true, '2', 3, 0, CTRL}, {0, 3}},
      // Extended keys: 0 and the scan code, grey or keypad, with or without modifiers.
      {"Up", {true, 0x26, 72, 0, GREY}, {0, 72}},
      {"keypad Up", {true, 0x26, 72, 0, 0}, {0, 72}},
      {"Down", {true, 0x28, 80, 0, GREY}, {0, 80}},
      {"Left", {true, 0x25, 75, 0, GREY}, {0, 75}},
      {"Right", {true, 0x27, 77, 0, GREY}, {0, 77}},
      {"Ctrl-Up", {true, 0x26, 72, 0, GREY | CTRL}, {0, 72}},
      {"Alt-Up", {true, 0x26, 72, 0, GREY | ALT}, {0, 72}},
      {"Home", {true, 0x24, 71, 0, GREY}, {0, 71}},
      {"End", {true, 0x23, 79, 0, GREY}, {0, 79}},
      {"Page Up", {true, 0x21, 73, 0, GREY}, {0, 73}},
      {"Page Down", {true, 0x22, 81, 0, GREY}, {0, 81}},
      {"Insert", {true, 0x2D, 82, 0, GREY}, {0, 82}},
      {"Delete", {true, 0x2E, 83, 0, GREY}, {0, 83}},
      {"F1", {true, 0x70, 59, 0, 0}, {0, 59}},
      {"F10", {true, 0x79, 68, 0, 0}, {0, 68}},
      {"F11", {true, 0x7A, 87, 0, 0}, {0, 133}},
      {"F12", {true, 0x7B, 88, 0, 0}, {0, 134}},
      {"Alt-F1", {true, 0x70, 59, 0, ALT}, {0, 59}},
      // Alt with a letter or digit: the PC's Alt scan codes, whatever the layout types.
      {"Alt-A", {true, 'A', 30, u'a', ALT}, {0, 30}},
      {"Alt-X", {true, 'X', 45, u'x', KEY_RIGHT_ALT}, {0, 45}},
      {"Alt-A on a layout with A elsewhere", {true, 'A', 16, u'a', ALT}, {0, 30}},
      {"Alt-1", {true, '1', 2, u'1', ALT}, {0, 120}},
      {"Alt-9", {true, '9', 10, u'9', ALT}, {0, 128}},
      {"Alt-0", {true, '0', 11, u'0', ALT}, {0, 129}},
      {"Alt with another key", {true, 0xBD, 12, u'-', ALT}, {}},
      {"Alt alone", {true, 0x12, 56, 0, ALT}, {}},
      // Alt+keypad digits enter a character, given with the release of Alt.
      {"Alt+keypad 1 (NumLock on)", {true, 0x61, 79, 0, ALT}, {}},
      {"Alt+keypad 1 (NumLock off)", {true, 0x23, 79, 0, ALT}, {}},
      {"release of Alt with the entered character", {false, 0x12, 56, u'\u00E9', 0}, {130}},
      // Releases and modifiers alone give nothing.
      {"release of a", {false, 'A', 30, u'a', 0}, {}},
      {"release of Up", {false, 0x26, 72, 0, GREY}, {}},
      {"release of Alt", {false, 0x12, 56, 0, 0}, {}},
      {"Shift alone", {true, 0x10, 42, 0, KEY_SHIFT}, {}},
      {"Ctrl alone", {true, 0x11, 29, 0, CTRL}, {}},
  };
  // Each mismatch is labelled with the case's description, so one wrong row does not hide the
  // others.
  for (const Case& c : cases) EXPECT_EQ(codes_of(c.key), c.codes) << c.what;
}

// Keys handed back to the console come out of it as the same codes.
TEST(ConsoleKeysTest, CodesGivenBackAreTheSameKeysAgain) {
  // The list covers plain characters, control codes, CP437 bytes above 127 and two-byte codes,
  // including the remapped 133, 134, 120, 129 and the 0, 3 of Ctrl-@.
  const std::vector<std::vector<int>> cases = {
      {'x'},   {'Q'},   {'7'},   {13},     {8},      {9},     {27},    {1},      {19},     {130},
      {171},   {0, 72}, {0, 80}, {0, 75},  {0, 77},  {0, 71}, {0, 79}, {0, 73},  {0, 81},  {0, 82},
      {0, 83}, {0, 59}, {0, 68}, {0, 133}, {0, 134}, {0, 30}, {0, 45}, {0, 120}, {0, 129}, {0, 3},
  };
  for (const auto& codes : cases) {
    std::vector<uint8_t> bytes(codes.begin(), codes.end());
    ConsoleKey key;
    // The result is how many bytes were consumed: 1 for a single code and 2 for a 0 and scan code
    // pair. The assertion stops a case whose length is wrong before its key is mapped again.
    ASSERT_EQ(key_for_codes(bytes.data(), bytes.size(), key), bytes.size()) << codes[0];
    EXPECT_EQ(codes_of(key), codes) << codes[0] << (codes.size() > 1 ? " " : "")
                                    << (codes.size() > 1 ? std::to_string(codes[1]) : "");
  }
  // A scan code no key has is passed over whole.
  const uint8_t unknown[] = {0, 200, 'a'};
  ConsoleKey key;
  // An unknown scan code still consumes both the 0 and the 200, leaving 'a' for the next call, and
  // the key it yields maps to nothing.
  EXPECT_EQ(key_for_codes(unknown, 3, key), 2u);
  EXPECT_EQ(codes_of(key), std::vector<int>{});
}

}  // namespace
}  // namespace vorla
