// The image cruncher: turns a drawing of a screen into the byte string that
// uncrunch_image paints. It runs at compile time for the program's own
// screens and at run time for the tests.
//
// A drawing is made of pieces. Each piece is a block of text rows (UTF-8, with
// the real CP437 glyphs such as ─ ∙ ┌ ▲) and, row for row, a colour mask: one
// character per cell, the hex digit of the cell's foreground colour, or a
// blank (or '.') where the cell is blank. A piece may give one colour for all
// of its cells instead of a mask. A framed piece is the inside of a form
// (columns 2 to 77) and gets the form's white side bars at columns 1 and 78.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/cp437.h"
#include "console/screen.h"

namespace vorla {

// One cell of a drawing. A blank (32) carries no colour of its own.
struct ArtCell {
  uint8_t ch = ' ';
  uint8_t fg = 0;
};

// A drawn image: up to a screen's worth of rows of cells from column 1.
struct ArtGrid {
  std::array<std::array<ArtCell, SCREEN_COLS>, SCREEN_ROWS> cells{};
  std::array<int, SCREEN_ROWS> widths{};  // cells given per row, blanks included
  int rows = 0;
};

struct ArtPiece {
  std::string_view picture{};  // rows ended by '\n'; one leading '\n' is skipped
  std::string_view colours{};  // the mask, same rows; empty: `colour` for all cells
  int colour = -1;
  bool framed = false;
};

inline constexpr uint8_t FRAME_COLOUR = 15;
inline constexpr int FRAME_INSIDE = SCREEN_COLS - 4;  // columns 2 to 77

// Codes of the crunched format.
inline constexpr uint8_t CODE_BACKGROUND = 16;
inline constexpr uint8_t CODE_LINE = 24;
inline constexpr uint8_t CODE_BLANKS = 25;
inline constexpr uint8_t CODE_RUN = 26;

namespace art_detail {

// A malformed drawing stops the compilation here (or throws at run time).
struct BadDrawing {
  const char* what;
};
constexpr void check(bool good, const char* what) {
  if (!good) throw BadDrawing{what};
}

constexpr std::string_view skip_leading_newline(std::string_view text) {
  if (!text.empty() && text.front() == '\n') text.remove_prefix(1);
  return text;
}

constexpr int count_rows(std::string_view text) {
  text = skip_leading_newline(text);
  int rows = 0;
  for (char c : text)
    if (c == '\n') ++rows;
  if (!text.empty() && text.back() != '\n') ++rows;
  return rows;
}

// Row `index` of a block, without its '\n'.
constexpr std::string_view row_of(std::string_view text, int index) {
  text = skip_leading_newline(text);
  for (int i = 0; i < index; ++i) text.remove_prefix(text.find('\n') + 1);
  return text.substr(0, text.find('\n'));
}

// Takes one UTF-8 encoded code point off the front of `text`.
constexpr char32_t take_code_point(std::string_view& text) {
  auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<uint8_t>(text[i])); };
  const char32_t lead = byte(0);
  std::size_t length = 1;
  char32_t cp = lead;
  if (lead >= 0xF0) {
    length = 4;
    cp = lead & 0x07;
  } else if (lead >= 0xE0) {
    length = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xC0) {
    length = 2;
    cp = lead & 0x1F;
  } else {
    check(lead < 0x80, "stray UTF-8 continuation byte");
  }
  check(text.size() >= length, "UTF-8 sequence cut short");
  for (std::size_t i = 1; i < length; ++i) {
    check((byte(i) & 0xC0) == 0x80, "bad UTF-8 sequence");
    cp = (cp << 6) | (byte(i) & 0x3F);
  }
  text.remove_prefix(length);
  return cp;
}

constexpr int colour_of_mask_char(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

constexpr bool is_blank_mask_char(char c) { return c == ' ' || c == '.'; }

}  // namespace art_detail

// The CP437 code of a drawn glyph, or -1. Unlike unicode_to_cp437 this takes
// the picture glyphs below 32 (▲ is 30, ▼ 31) and ⌂ (127) as well.
constexpr int glyph_to_cp437(char32_t cp) {
  const int code = unicode_to_cp437(cp);
  if (code >= 0) return code;
  for (int c = 1; c < 32; ++c)
    if (CP437_TO_UNICODE[c] == cp) return c;
  if (cp == CP437_TO_UNICODE[127]) return 127;
  return -1;
}

// Adds the rows of one piece to a grid.
constexpr void draw_piece(ArtGrid& grid, const ArtPiece& piece) {
  using namespace art_detail;
  const int rows = count_rows(piece.picture);
  const bool masked = !piece.colours.empty();
  check(!masked || count_rows(piece.colours) == rows, "mask and picture differ in rows");
  check(masked || (piece.colour >= 0 && piece.colour <= 15), "piece without colours");
  for (int r = 0; r < rows; ++r) {
    check(grid.rows < SCREEN_ROWS, "drawing taller than the screen");
    auto& cells = grid.cells[grid.rows];
    std::string_view text = row_of(piece.picture, r);
    const std::string_view mask = masked ? row_of(piece.colours, r) : std::string_view{};
    const int first = piece.framed ? 1 : 0;
    const int limit = piece.framed ? FRAME_INSIDE : SCREEN_COLS;
    int n = 0;
    while (!text.empty()) {
      check(n < limit, "row too wide");
      const int code = glyph_to_cp437(take_code_point(text));
      check(code >= 0, "glyph without a CP437 code");
      ArtCell cell{static_cast<uint8_t>(code), 0};
      const char m = n < static_cast<int>(mask.size()) ? mask[n] : ' ';
      if (cell.ch == ' ') {
        check(!masked || is_blank_mask_char(m), "colour given for a blank cell");
      } else {
        const int fg = masked ? colour_of_mask_char(m) : piece.colour;
        check(fg >= 0, "drawn cell without a colour");
        cell.fg = static_cast<uint8_t>(fg);
      }
      cells[first + n] = cell;
      ++n;
    }
    for (int i = n; i < static_cast<int>(mask.size()); ++i)
      check(is_blank_mask_char(mask[i]), "colour given past the end of a row");
    if (piece.framed) {
      for (int i = n; i < FRAME_INSIDE; ++i) cells[first + i] = ArtCell{};
      cells[0] = ArtCell{'|', FRAME_COLOUR};
      cells[FRAME_INSIDE + 1] = ArtCell{'|', FRAME_COLOUR};
      grid.widths[grid.rows] = FRAME_INSIDE + 2;
    } else {
      grid.widths[grid.rows] = n;
    }
    ++grid.rows;
  }
}

template <std::size_t N>
constexpr ArtGrid draw_grid(const std::array<ArtPiece, N>& pieces) {
  ArtGrid grid;
  for (const ArtPiece& piece : pieces) draw_piece(grid, piece);
  return grid;
}

// Columns that row `row` stores: up to its last non-blank cell.
constexpr int stored_width(const ArtGrid& grid, int row) {
  int width = grid.widths[row];
  while (width > 0 && grid.cells[row][width - 1].ch == ' ') --width;
  return width;
}

constexpr int widest_row(const ArtGrid& grid) {
  int widest = 0;
  for (int r = 0; r < grid.rows; ++r)
    if (stored_width(grid, r) > widest) widest = stored_width(grid, r);
  return widest;
}

// The colour an image starts in: that of its first drawn cell, since blanks
// take whatever colour is current.
constexpr int first_colour(const ArtGrid& grid) {
  for (int r = 0; r < grid.rows; ++r)
    for (int c = 0; c < grid.widths[r]; ++c)
      if (grid.cells[r][c].ch != ' ') return grid.cells[r][c].fg;
  return FRAME_COLOUR;
}

// Writes the crunched bytes of `grid` to `out` (when not null) and returns
// their number. The image starts with a foreground code and black background;
// every row ends with a line advance, without its trailing blanks. Runs of
// three or more blanks and of four or more equal cells become run codes, and
// glyphs below 32 runs of one cell. A colour code stands only where a drawn
// cell changes the colour: blanks take whatever colour is current.
constexpr std::size_t crunch_grid(const ArtGrid& grid, uint8_t* out) {
  static_assert(SCREEN_COLS <= 256, "a run never spans more than one row");
  std::size_t size = 0;
  auto put = [&](int byte) {
    if (out != nullptr) out[size] = static_cast<uint8_t>(byte);
    ++size;
  };
  int colour = first_colour(grid);
  put(colour);
  put(CODE_BACKGROUND);

  for (int r = 0; r < grid.rows; ++r) {
    const auto& cells = grid.cells[r];
    const int width = stored_width(grid, r);
    int c = 0;
    while (c < width) {
      const ArtCell cell = cells[c];
      int run = 1;
      if (cell.ch == ' ') {
        while (c + run < width && cells[c + run].ch == ' ') ++run;
        c += run;
        if (run >= 3) {
          put(CODE_BLANKS);
          put(run - 1);
        } else {
          for (; run > 0; --run) put(' ');
        }
        continue;
      }
      while (c + run < width && cells[c + run].ch == cell.ch && cells[c + run].fg == cell.fg) ++run;
      c += run;
      if (cell.fg != colour) {
        colour = cell.fg;
        put(colour);
      }
      if (run >= 4) {
        put(CODE_RUN);
        put(run - 1);
        put(cell.ch);
        continue;
      }
      for (; run > 0; --run) {
        if (cell.ch < 32) {
          put(CODE_RUN);
          put(0);
        }
        put(cell.ch);
      }
    }
    put(CODE_LINE);
  }
  return size;
}

// The crunched bytes of a drawing, made at compile time.
template <const auto& PIECES>
consteval auto crunch_drawing() {
  constexpr ArtGrid grid = draw_grid(PIECES);
  std::array<uint8_t, crunch_grid(grid, nullptr)> bytes{};
  crunch_grid(grid, bytes.data());
  return bytes;
}

// A full screen image covers rows 3 to 25 and leaves columns 79 and 80 alone.
inline constexpr int IMAGE_ROWS = SCREEN_ROWS - 2;
inline constexpr int IMAGE_COLS = SCREEN_COLS - 2;
inline constexpr std::size_t MAX_IMAGE_BYTES = 1024;

constexpr bool fits_image_area(const ArtGrid& grid) {
  return grid.rows == IMAGE_ROWS && widest_row(grid) <= IMAGE_COLS;
}

// Begins with a foreground and a black background and ends with the line
// advance of its last row; its length fits a CrunchedImage.
template <std::size_t N>
constexpr bool is_whole_image(const std::array<uint8_t, N>& bytes) {
  return N >= 3 && N <= MAX_IMAGE_BYTES && bytes[0] < 16 && bytes[1] == CODE_BACKGROUND &&
         bytes[N - 1] == CODE_LINE;
}

// The grid of `rows` screen rows from `first_row` on, as a screen shows them.
constexpr ArtGrid grid_of_screen(const TextScreen& screen, int first_row, int rows) {
  ArtGrid grid;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < SCREEN_COLS; ++c) {
      const ScreenCell& cell = screen[cell_index(c + 1, first_row + r)];
      grid.cells[r][c] = ArtCell{cell.ch, static_cast<uint8_t>(fg_of(cell.attr))};
    }
    grid.widths[r] = SCREEN_COLS;
  }
  grid.rows = rows;
  return grid;
}

}  // namespace vorla
