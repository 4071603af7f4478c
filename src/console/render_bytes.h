// The byte sequences the renderer sends and what each costs: how a cell's
// code is shown, the cursor moves, SGR and the erases. Pure functions of
// their arguments; each put_ has a _len that counts its bytes without
// building them.
#pragma once

#include <cstdint>
#include <string>

#include "console/screen.h"

namespace vorla {

// Codes a BBS client acts on instead of showing: sent as a space in raw mode.
// (NUL is among them: terminals drop it without moving the cursor.)
inline bool is_wire_control(uint8_t ch) {
  return ch == 0 || ch == 7 || ch == 8 || ch == 9 || ch == 10 || ch == 12 || ch == 13 || ch == 27;
}

// Whether a code shows as an empty cell, whose look is only its background
// and blink.
inline bool shows_blank(uint8_t ch, bool cp437) {
  return ch == ' ' || ch == 0 || ch == 255 || (cp437 && is_wire_control(ch));
}

inline constexpr TextAttribute BLANK_LOOK = 0xF0;  // background and blink

// Whether two cells look the same on the terminal.
inline bool looks_same(ScreenCell a, ScreenCell b, bool cp437) {
  if (a == b) return true;
  const bool a_blank = shows_blank(a.ch, cp437);
  const bool b_blank = shows_blank(b.ch, cp437);
  return a_blank && b_blank && (a.attr & BLANK_LOOK) == (b.attr & BLANK_LOOK);
}

// Codes that some clients neither draw nor advance over when sent as their
// own byte: the cell after one is placed with a move that does not depend
// on where the cursor went. (In UTF-8 they are the PC glyphs that some
// terminals draw wide.)
inline bool unsure_advance(uint8_t ch, bool cp437) {
  return ((ch > 0 && ch < 32) || ch == 127) && !shows_blank(ch, cp437);
}

// The bytes of a code's glyph (a blank is one space).
int glyph_len(uint8_t ch, bool cp437);
void put_glyph(std::string& out, uint8_t ch, bool cp437);

int digits(int n);

// ESC [ row ; col H, shortened to ESC [ H and ESC [ row H.
int move_len(int x, int y);
void put_move(std::string& out, int x, int y);

// The shortest sequence that takes the cursor from (from_x, from_y) to
// (x, y): an absolute move, or in raw mode CR, LF, CUU/CUD and CUF/CUB. A
// relative step is only taken from a known row or column (0: unknown).
int cursor_move_len(int from_x, int from_y, int x, int y, bool cp437);
void put_cursor_move(std::string& out, int from_x, int from_y, int x, int y, bool cp437);

// The SGR that takes the terminal from attribute `from` (-1: unknown) to
// `to`; nothing when they look alike.
int sgr_len(int from, TextAttribute to, bool cp437);
void put_sgr(std::string& out, int from, TextAttribute to, bool cp437);

// ECH: n cells from the cursor erased, the cursor staying.
int erase_chars_len(int n);
void put_erase_chars(std::string& out, int n);

inline constexpr char ERASE_LINE[] = "\x1b[K";
inline constexpr char ERASE_SCREEN[] = "\x1b[2J";
inline constexpr int ERASE_LINE_LEN = 3;
inline constexpr int ERASE_SCREEN_LEN = 4;

}  // namespace vorla
