// The line editor on a screen and keys of its own, with no console: what it
// asks of them is all it needs.
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <string>

#include "console/screen.h"

namespace vorla {
namespace {

class FakeKeys : public KeySource {
 public:
  explicit FakeKeys(std::string keys) : keys_(std::move(keys)) {}
  uint8_t read_key() override {
    EXPECT_LT(next_, keys_.size()) << "read past the keys";
    return next_ < keys_.size() ? static_cast<uint8_t>(keys_[next_++]) : uint8_t{13};
  }

 private:
  std::string keys_;
  size_t next_ = 0;
};

// Rows of text that scroll up when the cursor goes past the last.
class FakeScreen : public EchoScreen {
 public:
  std::string cells = std::string(SCREEN_CELLS, '.');
  int cursor = 0;
  long scrolled = 0;

  void write_char(uint8_t c) override {
    if (c == 13) {
      cursor -= cursor % SCREEN_COLS;
    } else if (c == 10) {
      cursor += SCREEN_COLS;
    } else {
      cells[static_cast<size_t>(cursor++)] = static_cast<char>(c);
    }
    if (cursor >= SCREEN_CELLS) {
      cells = cells.substr(SCREEN_COLS) + std::string(SCREEN_COLS, '.');
      cursor -= SCREEN_COLS;
      ++scrolled;
    }
  }
  int cursor_cell() const override { return cursor; }
  void erase_cell(int index) override {
    cells[static_cast<size_t>(index)] = ' ';
    cursor = index;
  }
  long rows_scrolled() const override { return scrolled; }
};

TEST(LineEditorTest, EditsOnTheScreenItIsGiven) {
  FakeKeys keys("abx\bc\r\x06!\r");
  FakeScreen screen;
  screen.cursor = cell_index(5, 2);
  LineEditor editor(keys, screen);
  EXPECT_EQ(editor.read_line(), "abc");
  EXPECT_EQ(screen.cells.substr(cell_index(5, 2), 4), "abc.");
  EXPECT_EQ(screen.cursor, cell_index(1, 3));
  EXPECT_EQ(editor.read_line(), "abc!");  // Ctrl-F retypes the last line
  EXPECT_EQ(screen.cells.substr(cell_index(1, 3), 4), "abc!");
}

// A line typed on the last row scrolls the screen; erasing follows it up
// and stops where the line began.
TEST(LineEditorTest, ErasingFollowsALineThatScrolled) {
  FakeKeys keys(std::string(6, 'y') + std::string(9, '\b') + "z\r");
  FakeScreen screen;
  screen.cursor = cell_index(78, SCREEN_ROWS);
  LineEditor editor(keys, screen);
  EXPECT_EQ(editor.read_line(), "z");
  EXPECT_EQ(screen.scrolled, 1);
  EXPECT_EQ(screen.cells.substr(cell_index(78, SCREEN_ROWS - 1), 3), "z  ");
  EXPECT_EQ(screen.cells.substr(cell_index(1, SCREEN_ROWS), 3), "   ");
  EXPECT_EQ(screen.cursor, cell_index(1, SCREEN_ROWS));
}

}  // namespace
}  // namespace vorla
