// A terminal screen read through libvterm, the way a person at a terminal
// would see it: characters, colours, cursor. What a program writes is fed
// in; the cells are read back.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace vorla::e2e {

// The PC colour (0-15) shown by ANSI colour index 0-15; -1 for anything else
// (the terminal's default colour, 256-colour or RGB values).
int pc_color(int ansi_index);

// One cell as the terminal shows it.
struct Cell {
  std::u32string chars;  // the code points of the cell; empty for a never-written cell
  char32_t ch = U' ';    // the first code point, a space for an empty cell
  int fg = -1;           // ANSI colour index, -1 for the default colour
  int bg = -1;
  bool blink = false;
  bool bold = false;
  // The PC colours: bold lifts a dark foreground to its bright twin, as the
  // BBS clients that get bold for bright show it.
  int pc_fg() const;
  int pc_bg() const { return pc_color(bg); }
};

class VtermScreen {
 public:
  // cp437: read the output as a BBS client does: bytes are CP437 (controls
  // other than BEL, BS, TAB, LF, FF, CR and ESC shown as their glyphs), not
  // UTF-8.
  VtermScreen(int cols, int rows, bool cp437);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  // The screen; x and y count from 1.
  Cell cell(int x, int y) const;
  std::string row_text(int y) const;  // the whole row as UTF-8, blanks as spaces
  std::string screen_text() const;    // every row without its trailing blanks
  std::pair<int, int> cursor() const;
  int cols() const { return cols_; }
  int rows() const { return rows_; }

  // Shows bytes as if something else had written them to the terminal (a
  // shell while the program is stopped): they change the view only.
  void view_write(std::string_view bytes);

 protected:
  // Shows what the program wrote; returns what the terminal answers to the
  // program's queries, to be sent back as a terminal would.
  std::string show(const char* data, size_t n);
  void resize_view(int cols, int rows);

 private:
  int cols_;
  int rows_;
  bool cp437_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  std::vector<std::string> cp437_glyphs_;
};

}  // namespace vorla::e2e
