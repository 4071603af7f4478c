/*
 * Draws two timed text effects through the Console. wave_text redraws the same text pass after
 * pass, with one letter highlighted, until a key waits. flash_text rewrites a text in place once
 * per entry of FLASH_COLORS.
 */
#include "effects/effects.h"

#include <string>

namespace vorla {

void wave_text(Console& con, std::string_view text, uint8_t highlight_color, uint8_t base_color,
               uint16_t pause_ms) {
  // Cut to 255 bytes so the length fits the int16_t counters, which run from 1.
  const std::string letters(text.substr(0, 255));
  const auto length = static_cast<int16_t>(letters.size());
  int16_t highlight_pos = 1;
  bool forward = true;
  for (;;) {
    for (int16_t i = 1; i <= length; ++i) {
      con.set_text_color(i == highlight_pos ? highlight_color : base_color);
      con.write_char(static_cast<uint8_t>(letters[static_cast<size_t>(i - 1)]));
      con.check_io();
    }
    con.delay_ms(pause_ms);
    // With five letters the highlight goes 1, 2, 3, 4, 5, turns at 5, goes back to 1 and turns
    // again; a one-letter text keeps it at 1.
    if (highlight_pos < length && forward) ++highlight_pos;
    if (highlight_pos > 1 && !forward) --highlight_pos;
    if (highlight_pos == length || highlight_pos == 1) forward = !forward;
    // One backspace per letter puts the cursor back on the first letter, so the next pass draws
    // over the same cells.
    for (int16_t i = 1; i <= length; ++i) {
      con.write_char(8);
      con.check_io();
    }
    if (con.key_pressed()) return;
  }
}

void flash_text(Console& con, std::string_view text, uint16_t pause_ms) {
  const std::string copy(text.substr(0, 255));
  const int saved_y = con.where_y();
  const int saved_x = con.where_x();
  for (size_t step = 0; step < FLASH_COLORS.size(); ++step) {
    if (step > 0) con.goto_xy(saved_x, saved_y);
    con.set_text_color(FLASH_COLORS[step]);
    con.write_text(copy);
    con.check_io();
    if (step + 1 < FLASH_COLORS.size()) con.delay_ms(pause_ms);
  }
}

}  // namespace vorla
