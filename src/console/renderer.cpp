// Cell buffer to terminal bytes. The renderer keeps a model of what the
// terminal shows and sends only the cells that look different (never relying
// on autowrap), with the fewest colour changes it can find and erases where
// they are shorter than blanks. In UTF-8 runs of cells are placed with
// absolute cursor moves, since a terminal may draw a glyph wider than one
// cell; in raw CP437, where every glyph is one cell, relative moves are used
// wherever they are shorter. The row planner chooses, the canvas keeps the
// view and sends, render_bytes.h knows each sequence and its cost.
#include "console/renderer.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "console/render_bytes.h"
#include "console/row_planner.h"

namespace vorla {

void Renderer::invalidate() {
  view_ = TerminalView{};
  settled_.fill(false);
  small_shown_ = false;
}

void Renderer::render(const TextScreen& cells, int cursor_x, int cursor_y, TermSize size,
                      std::string& out, bool show_cursor) {
  if (size.cols < SCREEN_COLS || size.rows < SCREEN_ROWS) {
    show_small_notice(size, out);
    return;
  }
  small_shown_ = false;

  RowSet unchanged{};
  for (int y = 1; y <= SCREEN_ROWS; ++y) {
    const auto first = static_cast<size_t>(cell_index(1, y));
    unchanged[static_cast<size_t>(y - 1)] =
        settled_[static_cast<size_t>(y - 1)] &&
        std::memcmp(&cells[first], &rendered_[first], SCREEN_COLS * sizeof(ScreenCell)) == 0;
  }
  // On a terminal of exactly our size a full clear may be shorter (a
  // repaint, or a screen that was mostly cleared). Both ways are counted on
  // trial canvases, the clear only until it costs what the drawing does;
  // then the cheaper one is drawn.
  bool clear_first = false;
  if (size.cols == SCREEN_COLS && size.rows == SCREEN_ROWS) {
    std::string none;
    const Canvas here(view_, none, cp437_);
    Canvas drawn = here.trial();
    RowPlanner(drawn, cells, size).draw_all(&unchanged);
    if (drawn.cost() > 64) {
      Canvas cleared = here.trial(drawn.cost());
      RowPlanner trial(cleared, cells, size);
      if (trial.clear_all()) {
        trial.draw_all();
        clear_first = cleared.cost() < drawn.cost();
      }
    }
  }
  Canvas canvas(view_, out, cp437_);
  RowPlanner planner(canvas, cells, size);
  if (clear_first) {
    planner.clear_all();
    planner.draw_all();
  } else {
    planner.draw_all(&unchanged);
  }
  if (show_cursor)
    planner.place_cursor(std::clamp(cursor_x, 1, SCREEN_COLS),
                         std::clamp(cursor_y, 1, SCREEN_ROWS));
  // Every cell now looks as wanted, but for raw mode's last cell where
  // only an erase could have changed it.
  rendered_ = cells;
  settled_.fill(true);
  const int corner = cell_index(SCREEN_COLS, SCREEN_ROWS);
  if (cp437_)
    settled_[SCREEN_ROWS - 1] =
        view_.known[corner] && looks_same(view_.cells[corner], cells[corner], true);
}

namespace {

// Text broken into rows of at most `width` characters, at blanks where it
// can be, inside a word where the word alone is too long.
std::vector<std::string> wrap_words(std::string_view text, size_t width) {
  std::vector<std::string> rows;
  std::string row;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    size_t end = text.find(' ', i);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(i, end - i);
    i = end;
    while (!word.empty()) {
      const size_t need = row.empty() ? word.size() : row.size() + 1 + word.size();
      if (need <= width) {
        if (!row.empty()) row += ' ';
        row += word;
        break;
      }
      if (!row.empty()) {
        rows.push_back(row);
        row.clear();
        continue;
      }
      rows.emplace_back(word.substr(0, width));  // a word wider than the row
      word.remove_prefix(width);
    }
  }
  if (!row.empty()) rows.push_back(row);
  return rows;
}

// What the caller does about it, in words a client's settings use:
// "Make the window 1 row taller."
std::string how_to_grow(TermSize size) {
  auto more = [](int n, const char* one, const char* many, const char* way) {
    return std::to_string(n) + " " + (n == 1 ? one : many) + " " + way;
  };
  std::string what;
  if (size.cols < SCREEN_COLS) what = more(SCREEN_COLS - size.cols, "column", "columns", "wider");
  if (size.rows < SCREEN_ROWS) {
    if (!what.empty()) what += " and ";
    what += more(SCREEN_ROWS - size.rows, "row", "rows", "taller");
  }
  return "Make the window " + what + ".";
}

}  // namespace

void Renderer::show_small_notice(TermSize size, std::string& out) {
  if (small_shown_ && small_size_.cols == size.cols && small_size_.rows == size.rows) return;
  small_shown_ = true;
  small_size_ = size;
  view_ = TerminalView{};  // the screen is gone: all of it is sent again when there is room
  settled_.fill(false);
  // In raw mode autowrap stays as the client has it: the last column is left
  // free, so that no client wraps or scrolls.
  const size_t width = static_cast<size_t>(std::max(cp437_ ? size.cols - 1 : size.cols, 1));
  const size_t rows = static_cast<size_t>(std::max(size.rows, 1));
  const std::string has = std::to_string(size.cols) + "x" + std::to_string(size.rows);
  // The sentence and what to do about it, each wrapped over as many rows as
  // it takes; where the window is too low for that, the sizes alone; where
  // not even they fit, what does.
  std::vector<std::string> lines =
      wrap_words("vorla-apply needs an 80x25 terminal; this one is " + has + ".", width);
  for (std::string& line : wrap_words(how_to_grow(size), width)) lines.push_back(std::move(line));
  if (lines.size() > rows) lines = wrap_words("need 80x25, is " + has, width);
  if (lines.size() > rows) lines.resize(rows);
  out += "\x1b[0m\x1b[H";
  out += ERASE_SCREEN;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += "\x1b[" + std::to_string(i + 1) + "H";  // column 1 of the next row
    out += lines[i];
  }
}

}  // namespace vorla
