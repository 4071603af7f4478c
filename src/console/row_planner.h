// How each row is brought to the wanted cells: which cells to write, where
// to move by writing unchanged cells over instead, which colour a blank is
// sent in, and where an erase is shorter than blanks. Where two ways are
// open it draws both on trial canvases and takes the cheaper one.
#pragma once

#include <array>

#include "console/screen.h"
#include "console/terminal_view.h"

namespace vorla {

using RowSet = std::array<bool, SCREEN_ROWS>;  // true for each row of the set

class RowPlanner {
 public:
  RowPlanner(Canvas& canvas, const TextScreen& want, TermSize size);

  // Every row, top to bottom, but those in `skip`: rows known to show
  // their wanted cells already.
  void draw_all(const RowSet* skip = nullptr);

  // Clears the whole terminal in the background most wanted blanks have, in
  // the foreground most other cells of that background have. Only for a
  // terminal of exactly 80x25. False if no cell wants a blank.
  bool clear_all();

  // The cursor to (x, y), the way that costs least.
  void place_cursor(int x, int y) { move_to(x, y); }

 private:
  const ScreenCell& want(int x, int y) const { return want_[cell_index(x, y)]; }
  // A wanted cell that an erase can give.
  bool erasable(ScreenCell c) const;
  bool is_raw_corner(int x, int y) const;
  bool differs(int x, int y) const;
  bool needs(int x, int y) const;
  int next_needed(int y, int from) const;
  int tail_start(int y) const;

  void draw_row(int y, int from, bool tail_ok);
  void finish_row(int y, int x, int tail, bool must_erase);
  void erase_tail(int y, int start);
  bool erase_run(int y, int& x);
  TextAttribute blank_attr(TextAttribute a, int y, int from) const;
  bool rewritable(int x, int y) const;
  void move_to(int x, int y);
  void write_cell(int x, int y);
  // Writes the wanted cell at the cursor (x, y) in the current attribute.
  void put(int x, int y) { canvas_.put(x, y, want(x, y).ch); }

  Canvas& canvas_;
  const TextScreen& want_;
  TermSize size_;
  bool cp437_;
  bool tail_erase_;
};

}  // namespace vorla
