#include "console/row_planner.h"

#include <algorithm>

#include "console/render_bytes.h"

namespace vorla {

RowPlanner::RowPlanner(Canvas& canvas, const TextScreen& want, TermSize size)
    : canvas_(canvas),
      want_(want),
      size_(size),
      cp437_(canvas.cp437()),
      // The rest of a row is erased with EL only where the row ends at column
      // 80, else with ECH, which raw mode does not send.
      tail_erase_(size.cols == SCREEN_COLS || !canvas.cp437()) {}

void RowPlanner::draw_all(const RowSet* skip) {
  for (int y = 1; y <= SCREEN_ROWS && !canvas_.spent(); ++y)
    if (skip == nullptr || !(*skip)[static_cast<size_t>(y - 1)]) draw_row(y, 1, true);
}

bool RowPlanner::clear_all() {
  int bg_count[8] = {};
  for (const ScreenCell& c : want_)
    if (erasable(c)) ++bg_count[bg_of(c.attr)];
  const int bg = static_cast<int>(std::max_element(bg_count, bg_count + 8) - bg_count);
  if (bg_count[bg] == 0) return false;
  int fg_count[16] = {};
  for (const ScreenCell& c : want_)
    if (!shows_blank(c.ch, cp437_) && (c.attr & BLANK_LOOK) == (bg << 4)) ++fg_count[fg_of(c.attr)];
  int fg = static_cast<int>(std::max_element(fg_count, fg_count + 16) - fg_count);
  const Pen& pen = canvas_.pen();
  if (fg_count[fg] == 0) fg = pen.attr >= 0 ? fg_of(static_cast<TextAttribute>(pen.attr)) : 7;
  // Home first: some BBS clients also home the cursor on ED, others do not.
  if (pen.x != 1 || pen.y != 1) canvas_.move_cursor(1, 1);
  canvas_.set_attr(static_cast<TextAttribute>(bg << 4 | fg));
  canvas_.clear_screen();
  return true;
}

// A blank without blink (terminals differ in what an erase does with blink).
bool RowPlanner::erasable(ScreenCell c) const {
  return shows_blank(c.ch, cp437_) && !blink_of(c.attr);
}

// The last cell of raw mode is never written: some BBS clients scroll the
// moment it is. Only an erase can change it.
bool RowPlanner::is_raw_corner(int x, int y) const {
  return cp437_ && x == SCREEN_COLS && y == SCREEN_ROWS;
}

bool RowPlanner::differs(int x, int y) const {
  const int i = cell_index(x, y);
  return !canvas_.known(i) || !looks_same(canvas_.shown(i), want_[i], cp437_);
}

// Cells to write (the raw-mode corner is never one).
bool RowPlanner::needs(int x, int y) const { return !is_raw_corner(x, y) && differs(x, y); }

int RowPlanner::next_needed(int y, int from) const {
  int x = from;
  while (x <= SCREEN_COLS && !needs(x, y)) ++x;
  return x;
}

// First column of the row's tail of erasable blanks of one background
// (81: the row does not end in one, or its tail may not be erased).
int RowPlanner::tail_start(int y) const {
  if (!tail_erase_ || !erasable(want(SCREEN_COLS, y))) return SCREEN_COLS + 1;
  const int bg = bg_of(want(SCREEN_COLS, y).attr);
  int e = SCREEN_COLS;
  while (e > 1 && erasable(want(e - 1, y)) && bg_of(want(e - 1, y).attr) == bg) --e;
  return e;
}

void RowPlanner::draw_row(int y, int from, bool tail_ok) {
  const int tail = tail_ok ? tail_start(y) : SCREEN_COLS + 1;
  // The raw-mode corner can only be put right with the tail's erase.
  const bool corner =
      tail <= SCREEN_COLS && is_raw_corner(SCREEN_COLS, y) && differs(SCREEN_COLS, SCREEN_ROWS);
  int x = next_needed(y, from);
  while (x <= SCREEN_COLS || corner) {
    if (tail <= SCREEN_COLS && x >= tail) {
      finish_row(y, std::min(x, SCREEN_COLS), tail, corner);
      return;
    }
    if (!cp437_ && erasable(want(x, y)) && erase_run(y, x)) continue;
    write_cell(x, y);
    x = next_needed(y, x + 1);
  }
}

// From column x on, the row wants only blanks of one background: erase it
// or write it, whichever is shorter (erase when it must). Both ways are
// tried from here on trial canvases, then the cheaper one is drawn.
void RowPlanner::finish_row(int y, int x, int tail, bool must_erase) {
  const Pen& pen = canvas_.pen();
  int start = x;
  if (pen.y == y && pen.x >= tail && pen.x <= x) start = pen.x;  // erase from where it is
  if (!must_erase) {
    Canvas erased = canvas_.trial();
    RowPlanner(erased, want_, size_).erase_tail(y, start);
    Canvas written = canvas_.trial();
    RowPlanner(written, want_, size_).draw_row(y, x, false);
    if (written.cost() < erased.cost()) {
      draw_row(y, x, false);
      return;
    }
  }
  erase_tail(y, start);
}

void RowPlanner::erase_tail(int y, int start) {
  move_to(start, y);
  canvas_.set_attr(blank_attr(want(SCREEN_COLS, y).attr, y, SCREEN_COLS + 1));
  if (size_.cols == SCREEN_COLS) {
    canvas_.erase_line(y, start);
  } else {
    canvas_.erase_chars(y, start, SCREEN_COLS);
  }
}

// A run of blanks inside a row (UTF-8 mode): ECH and a move past it, if that
// is shorter than writing them. On success x is the next cell to write.
bool RowPlanner::erase_run(int y, int& x) {
  const int bg = bg_of(want(x, y).attr);
  int end = x;
  while (end < SCREEN_COLS && erasable(want(end + 1, y)) && bg_of(want(end + 1, y).attr) == bg)
    ++end;
  int last = end;
  while (!needs(last, y)) --last;  // stops at x, which is needed
  const int n = last - x + 1;
  const int next = next_needed(y, last + 1);
  int erase_cost = erase_chars_len(n);
  int write_cost = n;
  if (next <= SCREEN_COLS) {
    erase_cost += move_len(next, y);
    write_cost += std::min(move_len(next, y), next - last - 1);
  }
  if (erase_cost >= write_cost) return false;
  move_to(x, y);
  canvas_.set_attr(blank_attr(want(x, y).attr, y, last + 1));
  canvas_.erase_chars(y, x, last);
  x = next;
  return true;
}

// The attribute to show a blank of attribute a with: the current one if it
// has a's background and blink; else a's background and blink with the
// foreground of the next cell to write in this row (from column `from`) if
// that has the same background, or else the current foreground.
TextAttribute RowPlanner::blank_attr(TextAttribute a, int y, int from) const {
  const int attr = canvas_.pen().attr;
  if (attr >= 0 && (attr & BLANK_LOOK) == (a & BLANK_LOOK)) return static_cast<TextAttribute>(attr);
  int fg = attr >= 0 ? fg_of(static_cast<TextAttribute>(attr)) : fg_of(a);
  for (int x = from; x <= SCREEN_COLS; ++x) {
    const ScreenCell& c = want(x, y);
    if (!needs(x, y) || shows_blank(c.ch, cp437_)) continue;
    if ((c.attr & BLANK_LOOK) == (a & BLANK_LOOK)) fg = fg_of(c.attr);
    break;
  }
  return static_cast<TextAttribute>((a & BLANK_LOOK) | fg);
}

// Whether the cell, which already looks right, can be written again in the
// current attribute without changing its look.
bool RowPlanner::rewritable(int x, int y) const {
  const int i = cell_index(x, y);
  const int attr = canvas_.pen().attr;
  if (attr < 0 || !canvas_.known(i) || !looks_same(canvas_.shown(i), want_[i], cp437_))
    return false;
  if (unsure_advance(want_[i].ch, cp437_)) return false;
  if (shows_blank(want_[i].ch, cp437_)) return (attr & BLANK_LOOK) == (want_[i].attr & BLANK_LOOK);
  return want_[i].attr == attr;
}

// Puts the cursor at (x, y): by writing the unchanged cells in between
// where that is no longer than a move, else with a move.
void RowPlanner::move_to(int x, int y) {
  const Pen pen = canvas_.pen();
  if (pen.x == x && pen.y == y) return;
  if (pen.y == y && pen.x > 0 && pen.x < x) {
    int cost = 0;
    bool ok = true;
    for (int g = pen.x; g < x && ok; ++g) {
      ok = rewritable(g, y);
      cost += glyph_len(want(g, y).ch, cp437_);
    }
    if (ok && cost <= canvas_.cursor_move_len(x, y)) {
      for (int g = pen.x; g < x; ++g) put(g, y);
      return;
    }
  }
  canvas_.move_cursor(x, y);
}

void RowPlanner::write_cell(int x, int y) {
  const ScreenCell& c = want(x, y);
  move_to(x, y);
  canvas_.set_attr(shows_blank(c.ch, cp437_) ? blank_attr(c.attr, y, x + 1) : c.attr);
  put(x, y);
}

}  // namespace vorla
