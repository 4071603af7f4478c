/*
 * Reads one line of keys into a string, echoing each kept character on the screen, and keeps the
 * finished line so Ctrl-D and Ctrl-F can copy from it. The count len, not the string's size, is
 * the line's length: erasing only lowers len, and the string is cut back to len before each append
 * and before it is returned. erase_back finds the line's first cell again from the rows scrolled
 * since the line began, so erasing works on a line that wrapped or scrolled.
 */
#include "console/line_editor.h"

#include <algorithm>

#include "console/keys.h"
#include "console/screen.h"

namespace vorla {

// len drops by one even when no cell is erased, so the text keeps step with the keys after the
// start scrolled off.
void LineEditor::erase_back(size_t& len, int line_start, long start_scrolled) {
  if (len == 0) return;
  --len;
  // The line may have wrapped or scrolled since it began: step back one
  // cell in reading order, never before where the line started.
  const long start =
      line_start - static_cast<long>(SCREEN_COLS) * (screen_.rows_scrolled() - start_scrolled);
  const long here = screen_.cursor_cell();
  if (here <= std::max(start, 0L)) return;  // the line's start scrolled off: nothing to erase
  screen_.erase_cell(static_cast<int>(here - 1));
}

std::string LineEditor::read_line() {
  std::string line;
  const int line_start = screen_.cursor_cell();
  const long start_scrolled = screen_.rows_scrolled();
  size_t len = 0;
  // Refuses anything past MAX_LINE_LENGTH (126) characters; resize(len) first drops erased
  // characters still held in the string.
  auto type = [&](uint8_t c) {
    if (len >= MAX_LINE_LENGTH) return;
    line.resize(len);
    line += static_cast<char>(c);
    ++len;
    screen_.write_char(c);
  };
  for (;;) {
    const uint8_t c = keys_.read_key();
    switch (c) {
      case KEY_ENTER:
        screen_.write_char(KEY_ENTER);
        screen_.write_char(KEY_LINE_FEED);
        line.resize(len);
        last_line_ = line;
        return line;
      case KEY_BACKSPACE:
      case KEY_CTRL_S:
        erase_back(len, line_start, start_scrolled);
        break;
      // Clears by erasing one cell at a time, so each row of a wrapped line is blanked back to its
      // start.
      case KEY_ESC:
      case KEY_CTRL_A:
        while (len > 0) erase_back(len, line_start, start_scrolled);
        break;
      case KEY_CTRL_D:
        // Copies only the last line's character at the same position; nothing once this line is as
        // long.
        if (len < last_line_.size()) type(static_cast<uint8_t>(last_line_[len]));
        break;
      case KEY_CTRL_F:
        // The limit check ends the loop: at MAX_LINE_LENGTH type does nothing and len would never
        // grow.
        while (len < last_line_.size() && len < MAX_LINE_LENGTH)
          type(static_cast<uint8_t>(last_line_[len]));
        break;
      default:
        // Codes below 32 not handled above are ignored.
        if (c >= 32) type(c);
        break;
    }
  }
}

}  // namespace vorla
