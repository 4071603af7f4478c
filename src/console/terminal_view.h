// What the terminal shows, as far as the renderer knows, and the canvas
// that draws on it: each step sends its bytes and changes the view as the
// terminal changes. A trial canvas takes the same steps over the same view
// without touching it or building a byte: it counts what they would cost,
// and keeps the cells it wrote of the one row being drawn (a row's drawing
// only ever looks at that row), so comparing two ways to draw a row, or a
// whole screen drawn over what is shown and over a cleared one, never
// copies the view.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/screen.h"

namespace vorla {

// The terminal's cursor and colours, as far as they are known.
struct Pen {
  int x = 0;      // cursor column; 0: unknown
  int y = 0;      // cursor row; 0: unknown
  int attr = -1;  // -1: unknown
};

struct TerminalView {
  TextScreen cells{};                      // blanks are kept as code 32
  std::array<bool, SCREEN_CELLS> known{};  // false: the cell's content is unknown
  Pen pen{};
};

class Canvas {
 public:
  // Draws on the view: bytes appended to out, the view kept up to date.
  Canvas(TerminalView& view, std::string& out, bool cp437);

  // A trial from where this canvas is: costs counted from 0. A trial given
  // a budget may stop drawing once it is spent (see spent()).
  Canvas trial(size_t budget = SIZE_MAX) const;

  bool cp437() const { return cp437_; }
  const Pen& pen() const { return pen_; }
  // Bytes sent (or, on a trial, that would be) since the canvas was made.
  size_t cost() const { return cost_; }
  // The trial has cost its budget: whatever it goes on to draw cannot win.
  bool spent() const { return cost_ >= budget_; }

  // What cell i shows, and whether that is known.
  bool known(int i) const {
    if (view_ != nullptr) return view_->known[static_cast<size_t>(i)];
    return in_row(i) || cleared_ || base_->known[static_cast<size_t>(i)];
  }
  ScreenCell shown(int i) const {
    if (view_ != nullptr) return view_->cells[static_cast<size_t>(i)];
    if (in_row(i)) return row_cells_[static_cast<size_t>(i % SCREEN_COLS)];
    if (cleared_) return ScreenCell{' ', cleared_attr_};
    return base_->cells[static_cast<size_t>(i)];
  }

  void set_attr(TextAttribute a);
  // The shortest move from where the cursor is (cursor_move_len tells its cost).
  void move_cursor(int x, int y);
  int cursor_move_len(int x, int y) const;
  // The code at the cursor (x, y) in the current attribute; the cursor goes
  // on as far as it surely does.
  void put(int x, int y, uint8_t ch);
  // EL at the cursor, which is on row y: columns from..80 blank.
  void erase_line(int y, int from);
  // ECH of the cells from..to of row y, from the cursor there.
  void erase_chars(int y, int from, int to);
  // ED: every cell blank in the current attribute.
  void clear_screen();

 private:
  Canvas(bool cp437, const TerminalView* base, const Pen& pen);

  void send(int len) { cost_ += static_cast<size_t>(len); }
  void keep_pen() {
    if (view_ != nullptr) view_->pen = pen_;
  }
  // Whether a trial wrote cell i.
  bool in_row(int i) const {
    return row_ == i / SCREEN_COLS + 1 && row_set_[static_cast<size_t>(i % SCREEN_COLS)];
  }
  // Cell i now shows c, known.
  void set_cell(int i, ScreenCell c);

  bool cp437_;
  TerminalView* view_ = nullptr;  // drawing on it; null on a trial
  std::string* out_ = nullptr;
  const TerminalView* base_;  // what the view shows before this canvas
  Pen pen_;
  size_t cost_ = 0;
  size_t budget_ = SIZE_MAX;
  // On a trial: a full erase since the base (every cell blank in
  // cleared_attr_), and the cells written of the row being drawn.
  bool cleared_ = false;
  TextAttribute cleared_attr_ = 0;
  int row_ = 0;  // the row of row_cells_ (0: none)
  std::array<ScreenCell, SCREEN_COLS> row_cells_{};
  std::array<bool, SCREEN_COLS> row_set_{};
};

}  // namespace vorla
