// Small helpers for looking at a cell buffer in tests.
#pragma once

#include <cstdio>
#include <string>

#include "console/screen.h"

namespace vorla::test {

inline const ScreenCell& at(const TextScreen& s, int x, int y) { return s[cell_index(x, y)]; }

// The characters of columns from..to of row y, as CP437 bytes.
inline std::string text_at(const TextScreen& s, int x, int y, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i)
    out += static_cast<char>(s[cell_index(x, y) + static_cast<int>(i)].ch);
  return out;
}

inline std::string row_text(const TextScreen& s, int y) { return text_at(s, 1, y, SCREEN_COLS); }

// A screen of blanks in one attribute, as clear_screen leaves it.
inline TextScreen blank_screen(TextAttribute attr = 0x07) {
  TextScreen s;
  s.fill(ScreenCell{' ', attr});
  return s;
}

// "" when two screens are the same, else where they first differ.
inline std::string screen_diff(const TextScreen& actual, const TextScreen& expected) {
  std::string out;
  int shown = 0;
  for (int i = 0; i < SCREEN_CELLS && shown < 6; ++i) {
    if (actual[i] == expected[i]) continue;
    char line[96];
    std::snprintf(line, sizeof line, "(%d,%d): got %u/%02X, want %u/%02X; ", i % SCREEN_COLS + 1,
                  i / SCREEN_COLS + 1, actual[i].ch, actual[i].attr, expected[i].ch,
                  expected[i].attr);
    out += line;
    ++shown;
  }
  return out;
}

}  // namespace vorla::test
