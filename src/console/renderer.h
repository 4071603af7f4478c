// Brings a terminal up to date with the cell buffer: only the cells that
// differ from what it shows, with few cursor moves and colour changes.
#pragma once

#include <array>
#include <string>

#include "console/screen.h"
#include "console/terminal_view.h"

namespace vorla {

class Renderer {
 public:
  // cp437: raw CP437 bytes, bright as bold, only cursor moves, SGR and erase.
  explicit Renderer(bool cp437) : cp437_(cp437) {}

  // What the terminal shows is unknown (start, resize, resume): the next
  // render repaints every cell.
  void invalidate();

  // Appends to out what brings a terminal of the given size from what it
  // shows to `cells` with the cursor at (cursor_x, cursor_y). Sends nothing
  // when nothing changed. A terminal below 80x25 gets a notice of the size
  // needed and the size it has instead of the screen, wrapped to its width.
  // show_cursor false: the cells only, the cursor left wherever they leave
  // it (more output follows before anyone waits; a later render places it).
  void render(const TextScreen& cells, int cursor_x, int cursor_y, TermSize size, std::string& out,
              bool show_cursor = true);

 private:
  void show_small_notice(TermSize size, std::string& out);

  bool cp437_;
  TerminalView view_{};  // what the terminal shows, as far as we know
  // The cells of the last render, and the rows that showed all of them
  // after it: such a row, wanted unchanged, needs nothing.
  TextScreen rendered_{};
  std::array<bool, SCREEN_ROWS> settled_{};
  bool small_shown_ = false;  // the notice of a small terminal is on screen
  TermSize small_size_{};     // the size it names
};

}  // namespace vorla
