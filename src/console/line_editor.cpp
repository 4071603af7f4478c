#include "console/line_editor.h"

#include <algorithm>

#include "console/console.h"
#include "console/keys.h"

namespace vorla {

namespace {

int hex_value(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool parse_number(std::string_view token, int32_t& value) {
  size_t i = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
    negative = token[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < token.size() && token[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == token.size()) return false;
  const int64_t limit = negative ? int64_t{1} << 31 : (int64_t{1} << 31) - 1;
  int64_t magnitude = 0;
  for (; i < token.size(); ++i) {
    const int digit = hex_value(static_cast<uint8_t>(token[i]));
    if (digit < 0 || digit >= base) return false;
    magnitude = magnitude * base + digit;
    if (magnitude > limit) return false;
  }
  value = static_cast<int32_t>(negative ? -magnitude : magnitude);
  return true;
}

std::string_view first_word(std::string_view line) {
  size_t begin = 0;
  while (begin < line.size() && static_cast<uint8_t>(line[begin]) <= 32) ++begin;
  size_t end = begin;
  while (end < line.size() && static_cast<uint8_t>(line[end]) > 32) ++end;
  return line.substr(begin, end - begin);
}

void LineEditor::erase_back(size_t& len, int line_start, long start_scrolled) {
  if (len == 0) return;
  --len;
  // The line may have wrapped or scrolled since it began: step back one
  // cell in reading order, never before where the line started.
  const long start =
      line_start - static_cast<long>(SCREEN_COLS) * (con_.rows_scrolled() - start_scrolled);
  const long here = cell_index(con_.where_x(), con_.where_y());
  if (here <= std::max(start, 0L)) {
    con_.write_text({});  // nothing to erase; a pending break is acted on as at any write
    return;
  }
  con_.erase_cell(static_cast<int>(here - 1));
}

std::string LineEditor::edit_line() {
  std::string line;
  const int line_start = cell_index(con_.where_x(), con_.where_y());
  const long start_scrolled = con_.rows_scrolled();
  size_t len = 0;
  auto type = [&](uint8_t c) {
    if (len >= MAX_LINE_LENGTH) return;
    line.resize(len);
    line += static_cast<char>(c);
    ++len;
    con_.write_char(c);
  };
  for (;;) {
    const uint8_t c = con_.read_key();
    switch (c) {
      case KEY_ENTER:
        con_.write_char(KEY_ENTER);
        con_.write_char(KEY_LINE_FEED);
        line.resize(len);
        last_line_ = line;
        return line;
      case KEY_BACKSPACE:
      case KEY_CTRL_S:
        erase_back(len, line_start, start_scrolled);
        break;
      case KEY_ESC:
      case KEY_CTRL_A:
        while (len > 0) erase_back(len, line_start, start_scrolled);
        break;
      case KEY_CTRL_D:
        if (len < last_line_.size()) type(static_cast<uint8_t>(last_line_[len]));
        break;
      case KEY_CTRL_F:
        while (len < last_line_.size() && len < MAX_LINE_LENGTH)
          type(static_cast<uint8_t>(last_line_[len]));
        break;
      default:
        if (c >= 32) type(c);
        break;
    }
  }
}

std::string LineEditor::read_line() {
  if (con_.io_result() != 0) return {};
  return edit_line();
}

int32_t LineEditor::read_number() {
  if (con_.io_result() != 0) return 0;
  std::string line = edit_line();
  while (first_word(line).empty()) line = edit_line();
  int32_t value = 0;
  if (!parse_number(first_word(line), value)) {
    con_.io_status().fail(IO_BAD_NUMBER);
    return 0;
  }
  return value;
}

}  // namespace vorla
