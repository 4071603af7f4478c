// Line entry as the PC did it, over the console's keyboard and screen: typed
// characters echo, Backspace and Ctrl-S erase, ESC and Ctrl-A clear, Ctrl-D
// and Ctrl-F bring back characters of the last line; and numbers read from
// such a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorla {

class Console;

inline constexpr size_t MAX_LINE_LENGTH = 126;

// A number as typed: optional sign, then decimal digits or "$" and hex
// digits, the whole token, within 32 bits.
bool parse_number(std::string_view token, int32_t& value);

// The first word of a line, as a number is read from it: the bytes above 32
// after any at or below 32; empty when the line has none.
std::string_view first_word(std::string_view line);

class LineEditor {
 public:
  explicit LineEditor(Console& con) : con_(con) {}

  // A line up to Enter (which moves to the next line); nothing is read while
  // an I/O result is pending.
  std::string read_line();
  // The first word of the next line that has one; I/O result 106 when it is
  // no number.
  int32_t read_number();

 private:
  std::string edit_line();
  void erase_back(size_t& len, int line_start, long start_scrolled);

  Console& con_;
  std::string last_line_;
};

}  // namespace vorla
