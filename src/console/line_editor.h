// Line entry as the PC did it: typed characters echo, Backspace and Ctrl-S
// erase, ESC and Ctrl-A clear, Ctrl-D and Ctrl-F bring back characters of
// the last line. It works on a source of keys and a screen to echo on, and
// knows nothing else of the console.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vorla {

inline constexpr size_t MAX_LINE_LENGTH = 126;

// Where the line editor's keys come from.
class KeySource {
 public:
  // The next key code, waiting for one.
  virtual uint8_t read_key() = 0;

 protected:
  ~KeySource() = default;
};

// The screen a line is echoed on: its cursor moves on as codes are written,
// wraps at the end of a row and scrolls the screen at the bottom.
class EchoScreen {
 public:
  // Writes a code at the cursor: a character, or 13 (column 1), 10 (down).
  virtual void write_char(uint8_t c) = 0;
  // The cursor's cell, as cell_index gives it.
  virtual int cursor_cell() const = 0;
  // Blanks the cell at that index and puts the cursor on it (an erase may
  // step back a row).
  virtual void erase_cell(int index) = 0;
  // Rows scrolled off the top so far, to follow a line that scrolled up.
  virtual long rows_scrolled() const = 0;

 protected:
  ~EchoScreen() = default;
};

class LineEditor {
 public:
  LineEditor(KeySource& keys, EchoScreen& screen) : keys_(keys), screen_(screen) {}

  // A line up to Enter (which moves to the next line).
  std::string read_line();

 private:
  void erase_back(size_t& len, int line_start, long start_scrolled);

  KeySource& keys_;
  EchoScreen& screen_;
  std::string last_line_;
};

}  // namespace vorla
