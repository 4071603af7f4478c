#include "console/render_bytes.h"

#include "console/cp437.h"

namespace vorla {
namespace {

// PC colour number to ANSI colour number: bits 0 and 2 swapped.
constexpr int ANSI_COLOR[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void put_number(std::string& out, int n) { out += std::to_string(n); }

// ESC [ n A/B/C/D (cursor up, down, forward, back), n left out when 1.
int relative_len(int n) { return 3 + (n != 1 ? digits(n) : 0); }

void put_relative(std::string& out, int n, char final_byte) {
  out += "\x1b[";
  if (n != 1) put_number(out, n);
  out += final_byte;
}

// The vertical part of a relative move: CUU or CUD, nothing on the same row.
int vertical_len(int from_y, int y) {
  return y == from_y ? 0 : relative_len(y < from_y ? from_y - y : y - from_y);
}

void put_vertical(std::string& out, int from_y, int y) {
  if (y < from_y) put_relative(out, from_y - y, 'A');
  if (y > from_y) put_relative(out, y - from_y, 'B');
}

int horizontal_len(int from_x, int x) {
  return x == from_x ? 0 : relative_len(x < from_x ? from_x - x : x - from_x);
}

void put_horizontal(std::string& out, int from_x, int x) {
  if (x > from_x) put_relative(out, x - from_x, 'C');
  if (x < from_x) put_relative(out, from_x - x, 'D');
}

// From column 1 down: LF where that is shorter (only after CR, so a client
// that takes LF as a new line lands in the same place; never from row 25,
// where LF scrolls).
bool down_by_line_feeds(int from_y, int y) {
  return y > from_y && y - from_y < 3 + digits(y - from_y);
}

enum class MoveForm : uint8_t { Absolute, Relative, FromColumn1 };

struct MoveChoice {
  MoveForm form;
  int len;
};

// The first of the shortest forms, in the order absolute, relative, CR.
MoveChoice best_move(int from_x, int from_y, int x, int y, bool cp437) {
  MoveChoice best{MoveForm::Absolute, move_len(x, y)};
  if (!cp437 || from_y == 0) return best;
  if (from_x > 0) {
    const int len = vertical_len(from_y, y) + horizontal_len(from_x, x);
    if (len < best.len) best = {MoveForm::Relative, len};
  }
  int len = 1 + (down_by_line_feeds(from_y, y) ? y - from_y : vertical_len(from_y, y));
  if (x > 1) len += relative_len(x - 1);
  if (len < best.len) best = {MoveForm::FromColumn1, len};
  return best;
}

// The parameters of the SGR from `from` to `to`; how many.
int sgr_params(int from, TextAttribute to, bool cp437, int (&p)[5]) {
  const int fg = fg_of(to);
  const int bg = bg_of(to);
  const bool blink = blink_of(to);
  int n = 0;
  if (!cp437) {
    const int fg_code = (fg < 8 ? 30 : 90) + ANSI_COLOR[fg & 7];
    if (from < 0) {
      p[n++] = 0;
      p[n++] = fg_code;
      p[n++] = 40 + ANSI_COLOR[bg];
      if (blink) p[n++] = 5;
    } else {
      const auto old = static_cast<TextAttribute>(from);
      if (fg_of(old) != fg) p[n++] = fg_code;
      if (bg_of(old) != bg) p[n++] = 40 + ANSI_COLOR[bg];
      if (blink_of(old) != blink) p[n++] = blink ? 5 : 25;
    }
    return n;
  }
  // Bold and blink are only ever switched off by SGR 0, which then needs
  // every colour again: not every BBS client knows SGR 22 and 25.
  const bool bold = fg >= 8;
  const auto old = static_cast<TextAttribute>(from < 0 ? 0 : from);
  if (from < 0 || (fg_of(old) >= 8 && !bold) || (blink_of(old) && !blink)) {
    p[n++] = 0;
    if (bold) p[n++] = 1;
    p[n++] = 30 + ANSI_COLOR[fg & 7];
    p[n++] = 40 + ANSI_COLOR[bg];
    if (blink) p[n++] = 5;
  } else {
    if (bold && fg_of(old) < 8) p[n++] = 1;
    if ((fg_of(old) & 7) != (fg & 7)) p[n++] = 30 + ANSI_COLOR[fg & 7];
    if (bg_of(old) != bg) p[n++] = 40 + ANSI_COLOR[bg];
    if (blink && !blink_of(old)) p[n++] = 5;
  }
  return n;
}

}  // namespace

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

int move_len(int x, int y) {
  if (x == 1 && y == 1) return 3;
  return 3 + digits(y) + (x == 1 ? 0 : 1 + digits(x));
}

void put_move(std::string& out, int x, int y) {
  out += "\x1b[";
  if (x != 1 || y != 1) {
    put_number(out, y);
    if (x != 1) {
      out += ';';
      put_number(out, x);
    }
  }
  out += 'H';
}

int cursor_move_len(int from_x, int from_y, int x, int y, bool cp437) {
  return best_move(from_x, from_y, x, y, cp437).len;
}

void put_cursor_move(std::string& out, int from_x, int from_y, int x, int y, bool cp437) {
  switch (best_move(from_x, from_y, x, y, cp437).form) {
    case MoveForm::Absolute:
      put_move(out, x, y);
      break;
    case MoveForm::Relative:
      put_vertical(out, from_y, y);
      put_horizontal(out, from_x, x);
      break;
    case MoveForm::FromColumn1:
      out += '\r';
      if (down_by_line_feeds(from_y, y)) {
        out.append(static_cast<size_t>(y - from_y), '\n');
      } else {
        put_vertical(out, from_y, y);
      }
      if (x > 1) put_relative(out, x - 1, 'C');
      break;
  }
}

int sgr_len(int from, TextAttribute to, bool cp437) {
  int p[5];
  const int n = sgr_params(from, to, cp437, p);
  if (n == 0) return 0;
  int len = 3 + (n - 1);
  for (int i = 0; i < n; ++i) len += digits(p[i]);
  return len;
}

void put_sgr(std::string& out, int from, TextAttribute to, bool cp437) {
  int p[5];
  const int n = sgr_params(from, to, cp437, p);
  if (n == 0) return;
  out += "\x1b[";
  for (int i = 0; i < n; ++i) {
    if (i > 0) out += ';';
    put_number(out, p[i]);
  }
  out += 'm';
}

int erase_chars_len(int n) { return 3 + digits(n); }

void put_erase_chars(std::string& out, int n) {
  out += "\x1b[";
  put_number(out, n);
  out += 'X';
}

}  // namespace vorla
