// Cell buffer to terminal bytes. The renderer keeps a model of what the
// terminal shows and sends only the cells that look different (never relying
// on autowrap), with the fewest colour changes it can find and erases where
// they are shorter than blanks. In UTF-8 runs of cells are placed with
// absolute cursor moves, since a terminal may draw a glyph wider than one
// cell; in raw CP437, where every glyph is one cell, relative moves are used
// wherever they are shorter.
#include "console/renderer.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "console/cp437.h"

namespace vorla {
namespace {

// PC colour number to ANSI colour number: bits 0 and 2 swapped.
constexpr int ANSI_COLOR[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Codes a BBS client acts on instead of showing: sent as a space in raw mode.
// (NUL is among them: terminals drop it without moving the cursor.)
bool is_wire_control(uint8_t ch) {
  return ch == 0 || ch == 7 || ch == 8 || ch == 9 || ch == 10 || ch == 12 || ch == 13 || ch == 27;
}

// Whether a code shows as an empty cell, whose look is only its background
// and blink.
bool shows_blank(uint8_t ch, bool cp437) {
  return ch == ' ' || ch == 0 || ch == 255 || (cp437 && is_wire_control(ch));
}

constexpr TextAttribute BLANK_LOOK = 0xF0;  // background and blink

bool looks_same(ScreenCell a, ScreenCell b, bool cp437) {
  const bool a_blank = shows_blank(a.ch, cp437);
  const bool b_blank = shows_blank(b.ch, cp437);
  if (a_blank || b_blank)
    return a_blank && b_blank && (a.attr & BLANK_LOOK) == (b.attr & BLANK_LOOK);
  return a == b;
}

int glyph_len(uint8_t ch, bool cp437) {
  if (cp437) return 1;
  const char32_t cp = CP437_TO_UNICODE[ch];
  return cp < 0x80 ? 1 : cp < 0x800 ? 2 : 3;
}

void put_glyph(std::string& out, uint8_t ch, bool cp437) {
  if (shows_blank(ch, cp437)) {
    out += ' ';
  } else if (cp437) {
    out += static_cast<char>(ch);
  } else {
    append_utf8(out, CP437_TO_UNICODE[ch]);
  }
}

int digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

// ESC [ row ; col H, shortened to ESC [ H and ESC [ row H.
void put_move(std::string& out, int x, int y) {
  out += "\x1b[";
  if (x != 1 || y != 1) {
    out += std::to_string(y);
    if (x != 1) {
      out += ';';
      out += std::to_string(x);
    }
  }
  out += 'H';
}

int move_len(int x, int y) {
  if (x == 1 && y == 1) return 3;
  return 3 + digits(y) + (x == 1 ? 0 : 1 + digits(x));
}

// ESC [ n A/B/C/D (cursor up, down, forward, back), n left out when 1.
void put_relative(std::string& out, int n, char final_byte) {
  out += "\x1b[";
  if (n != 1) out += std::to_string(n);
  out += final_byte;
}

// Codes that some clients neither draw nor advance over when sent as their
// own byte: the cell after one is placed with a move that does not depend
// on where the cursor went. (In UTF-8 they are the PC glyphs that some
// terminals draw wide.)
bool unsure_advance(uint8_t ch, bool cp437) {
  return ((ch > 0 && ch < 32) || ch == 127) && !shows_blank(ch, cp437);
}

// The SGR that takes the terminal from attribute `from` (-1: unknown) to `to`.
void put_sgr(std::string& out, int from, TextAttribute to, bool cp437) {
  const int fg = fg_of(to);
  const int bg = bg_of(to);
  const bool blink = blink_of(to);
  std::string p;
  auto add = [&p](int n) {
    if (!p.empty()) p += ';';
    p += std::to_string(n);
  };
  if (!cp437) {
    const int fg_code = (fg < 8 ? 30 : 90) + ANSI_COLOR[fg & 7];
    if (from < 0) {
      add(0);
      add(fg_code);
      add(40 + ANSI_COLOR[bg]);
      if (blink) add(5);
    } else {
      const auto old = static_cast<TextAttribute>(from);
      if (fg_of(old) != fg) add(fg_code);
      if (bg_of(old) != bg) add(40 + ANSI_COLOR[bg]);
      if (blink_of(old) != blink) add(blink ? 5 : 25);
    }
  } else {
    // Bold and blink are only ever switched off by SGR 0, which then needs
    // every colour again: not every BBS client knows SGR 22 and 25.
    const bool bold = fg >= 8;
    const auto old = static_cast<TextAttribute>(from < 0 ? 0 : from);
    if (from < 0 || (fg_of(old) >= 8 && !bold) || (blink_of(old) && !blink)) {
      add(0);
      if (bold) add(1);
      add(30 + ANSI_COLOR[fg & 7]);
      add(40 + ANSI_COLOR[bg]);
      if (blink) add(5);
    } else {
      if (bold && fg_of(old) < 8) add(1);
      if ((fg_of(old) & 7) != (fg & 7)) add(30 + ANSI_COLOR[fg & 7]);
      if (bg_of(old) != bg) add(40 + ANSI_COLOR[bg]);
      if (blink && !blink_of(old)) add(5);
    }
  }
  if (p.empty()) return;
  out += "\x1b[";
  out += p;
  out += 'm';
}

const char* const ERASE_LINE = "\x1b[K";
const char* const ERASE_SCREEN = "\x1b[2J";

}  // namespace

// One rendering: brings a View to the wanted cells, appending the bytes.
class Renderer::Pass {
 public:
  Pass(bool cp437, const TextScreen& want, TermSize size, View& view, std::string& out)
      : cp437_(cp437),
        want_(want),
        size_(size),
        // The rest of a row is erased with EL only where the row ends at column
        // 80, else with ECH, which raw mode does not send.
        tail_erase_(size.cols == SCREEN_COLS || !cp437),
        v_(view),
        out_(out) {}

  void draw_all() {
    for (int y = 1; y <= SCREEN_ROWS; ++y) draw_row(y, 1, true);
  }

  // Clears the whole terminal in the background most wanted blanks have, in
  // the foreground most other cells of that background have. Only for a
  // terminal of exactly 80x25. False if no cell wants a blank.
  bool clear_all() {
    int bg_count[8] = {};
    for (const ScreenCell& c : want_)
      if (erasable(c)) ++bg_count[bg_of(c.attr)];
    const int bg = static_cast<int>(std::max_element(bg_count, bg_count + 8) - bg_count);
    if (bg_count[bg] == 0) return false;
    int fg_count[16] = {};
    for (const ScreenCell& c : want_)
      if (!shows_blank(c.ch, cp437_) && (c.attr & BLANK_LOOK) == (bg << 4))
        ++fg_count[fg_of(c.attr)];
    int fg = static_cast<int>(std::max_element(fg_count, fg_count + 16) - fg_count);
    if (fg_count[fg] == 0) fg = v_.attr >= 0 ? fg_of(static_cast<TextAttribute>(v_.attr)) : 7;
    // Home first: some BBS clients also home the cursor on ED, others do not.
    if (v_.x != 1 || v_.y != 1) put_cursor(1, 1);
    set_attr(static_cast<TextAttribute>(bg << 4 | fg));
    out_ += ERASE_SCREEN;
    v_.cells.fill(ScreenCell{' ', static_cast<TextAttribute>(v_.attr)});
    v_.known.fill(true);
    return true;
  }

  void place_cursor(int x, int y) { move_to(x, y); }

 private:
  const ScreenCell& want(int x, int y) const { return want_[cell_index(x, y)]; }

  // A wanted cell that an erase can give: a blank without blink (terminals
  // differ in what an erase does with blink).
  bool erasable(ScreenCell c) const { return shows_blank(c.ch, cp437_) && !blink_of(c.attr); }

  // The last cell of raw mode is never written: some BBS clients scroll the
  // moment it is. Only an erase can change it.
  bool is_raw_corner(int x, int y) const { return cp437_ && x == SCREEN_COLS && y == SCREEN_ROWS; }

  bool differs(int x, int y) const {
    const int i = cell_index(x, y);
    return !v_.known[i] || !looks_same(v_.cells[i], want_[i], cp437_);
  }

  // Cells to write (the raw-mode corner is never one).
  bool needs(int x, int y) const { return !is_raw_corner(x, y) && differs(x, y); }

  int next_needed(int y, int from) const {
    int x = from;
    while (x <= SCREEN_COLS && !needs(x, y)) ++x;
    return x;
  }

  // First column of the row's tail of erasable blanks of one background
  // (81: the row does not end in one, or its tail may not be erased).
  int tail_start(int y) const {
    if (!tail_erase_ || !erasable(want(SCREEN_COLS, y))) return SCREEN_COLS + 1;
    const int bg = bg_of(want(SCREEN_COLS, y).attr);
    int e = SCREEN_COLS;
    while (e > 1 && erasable(want(e - 1, y)) && bg_of(want(e - 1, y).attr) == bg) --e;
    return e;
  }

  void draw_row(int y, int from, bool tail_ok) {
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
  // or write it, whichever is shorter (erase when it must).
  void finish_row(int y, int x, int tail, bool must_erase) {
    int start = x;
    if (v_.y == y && v_.x >= tail && v_.x <= x) start = v_.x;  // erase from where it is
    View erased = v_;
    std::string erase_bytes;
    Pass(cp437_, want_, size_, erased, erase_bytes).erase_tail(y, start);
    if (!must_erase) {
      View written = v_;
      std::string write_bytes;
      Pass(cp437_, want_, size_, written, write_bytes).draw_row(y, x, false);
      if (write_bytes.size() < erase_bytes.size()) {
        v_ = written;
        out_ += write_bytes;
        return;
      }
    }
    v_ = erased;
    out_ += erase_bytes;
  }

  void erase_tail(int y, int start) {
    move_to(start, y);
    set_attr(blank_attr(want(SCREEN_COLS, y).attr, y, SCREEN_COLS + 1));
    if (size_.cols == SCREEN_COLS) {
      out_ += ERASE_LINE;
    } else {
      put_erase_chars(SCREEN_COLS + 1 - start);
    }
    mark_erased(y, start, SCREEN_COLS);
  }

  // A run of blanks inside a row (UTF-8 mode): ECH and a move past it, if that
  // is shorter than writing them. On success x is the next cell to write.
  bool erase_run(int y, int& x) {
    const int bg = bg_of(want(x, y).attr);
    int end = x;
    while (end < SCREEN_COLS && erasable(want(end + 1, y)) && bg_of(want(end + 1, y).attr) == bg)
      ++end;
    int last = end;
    while (!needs(last, y)) --last;  // stops at x, which is needed
    const int n = last - x + 1;
    const int next = next_needed(y, last + 1);
    int erase_cost = 3 + digits(n);
    int write_cost = n;
    if (next <= SCREEN_COLS) {
      erase_cost += move_len(next, y);
      write_cost += std::min(move_len(next, y), next - last - 1);
    }
    if (erase_cost >= write_cost) return false;
    move_to(x, y);
    set_attr(blank_attr(want(x, y).attr, y, last + 1));
    put_erase_chars(n);
    mark_erased(y, x, last);
    x = next;
    return true;
  }

  void put_erase_chars(int n) {
    out_ += "\x1b[";
    out_ += std::to_string(n);
    out_ += 'X';
  }

  void mark_erased(int y, int from, int to) {
    for (int x = from; x <= to; ++x) {
      const int i = cell_index(x, y);
      v_.cells[i] = ScreenCell{' ', static_cast<TextAttribute>(v_.attr)};
      v_.known[i] = true;
    }
  }

  // The attribute to show a blank of attribute a with: the current one if it
  // has a's background and blink; else a's background and blink with the
  // foreground of the next cell to write in this row (from column `from`) if
  // that has the same background, or else the current foreground.
  TextAttribute blank_attr(TextAttribute a, int y, int from) const {
    if (v_.attr >= 0 && (v_.attr & BLANK_LOOK) == (a & BLANK_LOOK))
      return static_cast<TextAttribute>(v_.attr);
    int fg = v_.attr >= 0 ? fg_of(static_cast<TextAttribute>(v_.attr)) : fg_of(a);
    for (int x = from; x <= SCREEN_COLS; ++x) {
      const ScreenCell& c = want(x, y);
      if (!needs(x, y) || shows_blank(c.ch, cp437_)) continue;
      if ((c.attr & BLANK_LOOK) == (a & BLANK_LOOK)) fg = fg_of(c.attr);
      break;
    }
    return static_cast<TextAttribute>((a & BLANK_LOOK) | fg);
  }

  void set_attr(TextAttribute a) {
    if (v_.attr == a) return;
    put_sgr(out_, v_.attr, a, cp437_);
    v_.attr = a;
  }

  // Whether the cell, which already looks right, can be written again in the
  // current attribute without changing its look.
  bool rewritable(int x, int y) const {
    const int i = cell_index(x, y);
    if (v_.attr < 0 || !v_.known[i] || !looks_same(v_.cells[i], want_[i], cp437_)) return false;
    if (unsure_advance(want_[i].ch, cp437_)) return false;
    if (shows_blank(want_[i].ch, cp437_))
      return (v_.attr & BLANK_LOOK) == (want_[i].attr & BLANK_LOOK);
    return want_[i].attr == v_.attr;
  }

  // Puts the cursor at (x, y): by writing the unchanged cells in between
  // where that is no longer than a move, else with a move.
  void move_to(int x, int y) {
    if (v_.x == x && v_.y == y) return;
    if (v_.y == y && v_.x > 0 && v_.x < x) {
      int cost = 0;
      bool ok = true;
      for (int g = v_.x; g < x && ok; ++g) {
        ok = rewritable(g, y);
        cost += glyph_len(want(g, y).ch, cp437_);
      }
      if (ok && cost <= static_cast<int>(cursor_move(x, y).size())) {
        for (int g = v_.x; g < x; ++g) put(g, y);
        return;
      }
    }
    put_cursor(x, y);
  }

  // The shortest sequence that takes the cursor from where the terminal has
  // it to (x, y): an absolute move, or in raw mode CR, LF, CUU/CUD and
  // CUF/CUB.
  // A relative step is only taken from a known row or column.
  std::string cursor_move(int x, int y) const {
    std::string best;
    put_move(best, x, y);
    if (!cp437_ || v_.y == 0) return best;
    std::string vertical;
    if (y < v_.y) put_relative(vertical, v_.y - y, 'A');
    if (y > v_.y) put_relative(vertical, y - v_.y, 'B');
    auto consider = [&best](std::string s) {
      if (s.size() < best.size()) best = std::move(s);
    };
    if (v_.x > 0) {
      std::string s = vertical;
      if (x > v_.x) put_relative(s, x - v_.x, 'C');
      if (x < v_.x) put_relative(s, v_.x - x, 'D');
      consider(std::move(s));
    }
    // From column 1: down with LF where that is shorter (only after CR, so
    // a client that takes LF as a new line lands in the same place; never
    // from row 25, where LF scrolls).
    std::string s = "\r";
    s += y > v_.y && y - v_.y < 3 + digits(y - v_.y) ? std::string(y - v_.y, '\n') : vertical;
    if (x > 1) put_relative(s, x - 1, 'C');
    consider(std::move(s));
    return best;
  }

  void put_cursor(int x, int y) {
    out_ += cursor_move(x, y);
    v_.x = x;
    v_.y = y;
  }

  void write_cell(int x, int y) {
    const ScreenCell& c = want(x, y);
    move_to(x, y);
    set_attr(shows_blank(c.ch, cp437_) ? blank_attr(c.attr, y, x + 1) : c.attr);
    put(x, y);
  }

  // Writes the wanted cell at the cursor (x, y) in the current attribute.
  void put(int x, int y) {
    const int i = cell_index(x, y);
    const ScreenCell& c = want_[i];
    put_glyph(out_, c.ch, cp437_);
    v_.cells[i] = shows_blank(c.ch, cp437_) ? ScreenCell{' ', static_cast<TextAttribute>(v_.attr)}
                                            : ScreenCell{c.ch, static_cast<TextAttribute>(v_.attr)};
    v_.known[i] = true;
    if (x == SCREEN_COLS) {
      v_.x = v_.y = 0;  // at the right edge: wrapped or not, the next write moves
    } else if (unsure_advance(c.ch, cp437_)) {
      v_.x = 0;  // the row is known, the column is not
    } else {
      v_.x = x + 1;
    }
  }

  bool cp437_;
  const TextScreen& want_;
  TermSize size_;
  bool tail_erase_;
  View& v_;
  std::string& out_;
};

void Renderer::invalidate() {
  view_ = View{};
  small_shown_ = false;
}

void Renderer::render(const TextScreen& cells, int cursor_x, int cursor_y, TermSize size,
                      std::string& out, bool show_cursor) {
  if (size.cols < SCREEN_COLS || size.rows < SCREEN_ROWS) {
    show_small_notice(size, out);
    return;
  }
  small_shown_ = false;

  View view = view_;
  std::string bytes;
  Pass(cp437_, cells, size, view, bytes).draw_all();
  // On a terminal of exactly our size a full clear may be shorter (a
  // repaint, or a screen that was mostly cleared).
  if (size.cols == SCREEN_COLS && size.rows == SCREEN_ROWS && bytes.size() > 64) {
    View cleared = view_;
    std::string clear_bytes;
    Pass pass(cp437_, cells, size, cleared, clear_bytes);
    if (pass.clear_all()) {
      pass.draw_all();
      if (clear_bytes.size() < bytes.size()) {
        view = cleared;
        bytes.swap(clear_bytes);
      }
    }
  }
  if (show_cursor)
    Pass(cp437_, cells, size, view, bytes)
        .place_cursor(std::clamp(cursor_x, 1, SCREEN_COLS), std::clamp(cursor_y, 1, SCREEN_ROWS));
  view_ = view;
  out += bytes;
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

}  // namespace

void Renderer::show_small_notice(TermSize size, std::string& out) {
  if (small_shown_ && small_size_.cols == size.cols && small_size_.rows == size.rows) return;
  small_shown_ = true;
  small_size_ = size;
  view_ = View{};  // the screen is gone: all of it is sent again when there is room
  // In raw mode autowrap stays as the client has it: the last column is left
  // free, so that no client wraps or scrolls.
  const size_t width = static_cast<size_t>(std::max(cp437_ ? size.cols - 1 : size.cols, 1));
  const size_t rows = static_cast<size_t>(std::max(size.rows, 1));
  const std::string has = std::to_string(size.cols) + "x" + std::to_string(size.rows);
  // The sentence wrapped over as many rows as it takes; where the window is
  // too low for that, the sizes alone; where not even they fit, what does.
  std::vector<std::string> lines =
      wrap_words("vorla-apply needs an 80x25 terminal; this one is " + has + ".", width);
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
