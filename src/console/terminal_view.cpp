/*
 * Canvas steps that draw on a TerminalView. Each step appends its escape bytes to out when there
 * is one, adds their length to the cost, and records the cells and cursor the terminal will have
 * afterwards. A drawing canvas writes straight into the view and its pen. A trial canvas has no
 * view or output. It counts the same lengths and keeps only two things over the base view: the
 * cells it wrote on its current row, and whether it cleared the screen. known() and shown() read
 * through those layers in that order.
 */
#include "console/terminal_view.h"

#include "console/render_bytes.h"

namespace vorla {

Canvas::Canvas(TerminalView& view, std::string& out, bool cp437)
    : cp437_(cp437), view_(&view), out_(&out), base_(&view), pen_(view.pen) {}

Canvas::Canvas(bool cp437, const TerminalView* base, const Pen& pen)
    : cp437_(cp437), base_(base), pen_(pen) {}

// Row and clear state is copied only from another trial. A drawing canvas has already put
// everything it drew into the view, which is the trial's base.
Canvas Canvas::trial(size_t budget) const {
  Canvas t(cp437_, base_, pen_);
  t.budget_ = budget;
  if (view_ == nullptr) {
    t.cleared_ = cleared_;
    t.cleared_attr_ = cleared_attr_;
    t.row_ = row_;
    t.row_cells_ = row_cells_;
    t.row_set_ = row_set_;
  }
  return t;
}

void Canvas::set_cell(int i, ScreenCell c) {
  if (view_ != nullptr) {
    view_->cells[static_cast<size_t>(i)] = c;
    view_->known[static_cast<size_t>(i)] = true;
    return;
  }
  // Rows count from 1, so row_ 0 means no row. With 80 columns, cell 85 is row 2, column slot 5.
  // Writing on a new row forgets the cells kept for the previous one.
  const int row = i / SCREEN_COLS + 1;
  if (row != row_) {
    row_ = row;
    row_set_.fill(false);
  }
  row_cells_[static_cast<size_t>(i % SCREEN_COLS)] = c;
  row_set_[static_cast<size_t>(i % SCREEN_COLS)] = true;
}

void Canvas::set_attr(TextAttribute a) {
  if (pen_.attr == a) return;
  if (out_ != nullptr) {
    // The cost is exactly what put_sgr appended. A trial asks sgr_len for the same pair of
    // attributes instead.
    const size_t before = out_->size();
    put_sgr(*out_, pen_.attr, a, cp437_);
    send(static_cast<int>(out_->size() - before));
  } else {
    send(sgr_len(pen_.attr, a, cp437_));
  }
  pen_.attr = a;
  keep_pen();
}

int Canvas::cursor_move_len(int x, int y) const {
  return vorla::cursor_move_len(pen_.x, pen_.y, x, y, cp437_);
}

void Canvas::move_cursor(int x, int y) {
  if (out_ != nullptr) {
    const size_t before = out_->size();
    // Costed from the pen's old position, so the pen must be updated only after the bytes are
    // counted.
    put_cursor_move(*out_, pen_.x, pen_.y, x, y, cp437_);
    send(static_cast<int>(out_->size() - before));
  } else {
    send(cursor_move_len(x, y));
  }
  pen_.x = x;
  pen_.y = y;
  keep_pen();
}

void Canvas::put(int x, int y, uint8_t ch) {
  if (out_ != nullptr) put_glyph(*out_, ch, cp437_);
  send(shows_blank(ch, cp437_) ? 1 : glyph_len(ch, cp437_));
  const auto attr = static_cast<TextAttribute>(pen_.attr);
  set_cell(cell_index(x, y), ScreenCell{shows_blank(ch, cp437_) ? uint8_t{' '} : ch, attr});
  if (x == SCREEN_COLS) {
    pen_.x = pen_.y = 0;  // at the right edge: wrapped or not, the next write moves
  } else if (unsure_advance(ch, cp437_)) {
    pen_.x = 0;  // the row is known, the column is not
  } else {
    pen_.x = x + 1;
  }
  keep_pen();
}

void Canvas::erase_line(int y, int from) {
  if (out_ != nullptr) *out_ += ERASE_LINE;
  send(ERASE_LINE_LEN);
  const auto attr = static_cast<TextAttribute>(pen_.attr);
  // Blanks run from `from` through SCREEN_COLS on row y, in the pen's current attribute.
  for (int x = from; x <= SCREEN_COLS; ++x) set_cell(cell_index(x, y), ScreenCell{' ', attr});
}

void Canvas::erase_chars(int y, int from, int to) {
  if (out_ != nullptr) put_erase_chars(*out_, to - from + 1);
  send(erase_chars_len(to - from + 1));
  const auto attr = static_cast<TextAttribute>(pen_.attr);
  for (int x = from; x <= to; ++x) set_cell(cell_index(x, y), ScreenCell{' ', attr});
}

void Canvas::clear_screen() {
  if (out_ != nullptr) *out_ += ERASE_SCREEN;
  send(ERASE_SCREEN_LEN);
  const auto attr = static_cast<TextAttribute>(pen_.attr);
  if (view_ != nullptr) {
    view_->cells.fill(ScreenCell{' ', attr});
    view_->known.fill(true);
    return;
  }
  // After a clear, every cell reads as blank in cleared_attr_. Setting row_ to 0 drops the row
  // cells written earlier, since they too are now blank.
  cleared_ = true;
  cleared_attr_ = attr;
  row_ = 0;
}

}  // namespace vorla
