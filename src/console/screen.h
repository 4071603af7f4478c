// The 80x25 text screen: cells of a CP437 code and a colour attribute.
#pragma once

#include <array>
#include <cstdint>

namespace vorla {

// A terminal's size in cells.
struct TermSize {
  int cols = 80;
  int rows = 25;
};

inline constexpr int SCREEN_COLS = 80;
inline constexpr int SCREEN_ROWS = 25;
inline constexpr int SCREEN_CELLS = SCREEN_COLS * SCREEN_ROWS;

// Bits 0-3 foreground, bits 4-6 background, bit 7 blink.
using TextAttribute = uint8_t;

struct ScreenCell {
  uint8_t ch = ' ';
  TextAttribute attr = 0x07;
  friend constexpr bool operator==(const ScreenCell&, const ScreenCell&) = default;
};

using TextScreen = std::array<ScreenCell, SCREEN_CELLS>;

// Index of the cell at column x, row y (both from 1).
constexpr int cell_index(int x, int y) { return (y - 1) * SCREEN_COLS + (x - 1); }

constexpr int fg_of(TextAttribute a) { return a & 0x0F; }
constexpr int bg_of(TextAttribute a) { return (a >> 4) & 0x07; }
constexpr bool blink_of(TextAttribute a) { return (a & 0x80) != 0; }

}  // namespace vorla
