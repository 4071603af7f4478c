// Small helpers for looking at a cell buffer in tests.
#pragma once

#include <string>

#include "console/screen.h"

namespace vorla::test {

inline const ScreenCell& at(const TextScreen& s, int x, int y) { return s[cell_index(x, y)]; }

// The characters of columns from..to of row y, as CP437 bytes.
inline std::string text_at(const TextScreen& s, int x, int y, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += static_cast<char>(s[cell_index(x, y) + static_cast<int>(i)].ch);
  return out;
}

inline std::string row_text(const TextScreen& s, int y) { return text_at(s, 1, y, SCREEN_COLS); }

// A screen of blanks in one attribute, as clear_screen leaves it.
inline TextScreen blank_screen(TextAttribute attr = 0x07) {
  TextScreen s;
  s.fill(ScreenCell{' ', attr});
  return s;
}

}  // namespace vorla::test
