// Brings a terminal up to date with the cell buffer: only the cells that
// differ from what it shows, with few cursor moves and colour changes.
#pragma once

#include <array>
#include <string>

#include "console/byte_terminal.h"
#include "console/screen.h"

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
  // What the terminal shows, as far as we know: its cells, cursor and colours.
  struct View {
    TextScreen cells{};                      // blanks are kept as code 32
    std::array<bool, SCREEN_CELLS> known{};  // false: the cell's content is unknown
    int x = 0;                               // cursor column; 0: unknown
    int y = 0;                               // cursor row; 0: unknown
    int attr = -1;                           // -1: unknown
  };
  class Pass;  // one rendering into a View and a byte string

  void show_small_notice(TermSize size, std::string& out);

  bool cp437_;
  View view_{};
  bool small_shown_ = false;  // the notice of a small terminal is on screen
  TermSize small_size_{};     // the size it names
};

}  // namespace vorla
