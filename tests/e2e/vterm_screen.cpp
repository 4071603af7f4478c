/*
 * Feeds a program's output into libvterm and reads the screen back with 1-based coordinates, where
 * libvterm counts from 0. With cp437 set, the constructor builds a 256-entry table from bytes to
 * UTF-8 strings once, and show() passes each byte through it before libvterm sees it. view_write()
 * writes its bytes straight to libvterm without that table. show() also collects libvterm's
 * replies to the program's queries, for the caller to send back.
 */
#include "e2e/vterm_screen.h"

#include <iconv.h>
#include <vterm.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "console/cp437.h"

namespace vorla::e2e {

namespace {

// The picture glyphs a BBS client shows for the low codes it does not act on.
constexpr const char* kLowGlyphs[32] = {
    "",  "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",
};

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

int pc_color(int ansi_index) {
  if (ansi_index < 0 || ansi_index > 15) return -1;
  const int base = ansi_index & 7;
  // Swaps bits 0 and 2 and keeps bit 3: ANSI 1 becomes PC 4, ANSI 4 becomes PC 1, ANSI 9 becomes
  // 4|8 = 12, and 2, 5 and 7 stay as they are.
  const int swapped = ((base & 1) << 2) | (base & 2) | ((base & 4) >> 2);
  return swapped | (ansi_index & 8);
}

int Cell::pc_fg() const {
  const int c = pc_color(fg);
  // Only dark colours are lifted: ANSI 1 with bold gives 4 + 8 = 12, while ANSI 9 with bold stays
  // 12.
  return (bold && c >= 0 && c < 8) ? c + 8 : c;
}

VtermScreen::VtermScreen(int cols, int rows, bool cp437) : cols_(cols), rows_(rows), cp437_(cp437) {
  if (cp437_) {
    // Bytes 128-255 through the C library's own CP437 table.
    cp437_glyphs_.resize(256);
    iconv_t cd = iconv_open("UTF-8", "IBM437");
    if (cd == reinterpret_cast<iconv_t>(-1)) fail("iconv_open IBM437");
    for (int b = 0; b < 256; ++b) {
      if (b < 32) {
        // These control bytes stay as themselves so libvterm still acts on them; the other low
        // bytes turn into picture glyphs.
        const bool acted_on =
            b == 0 || b == 7 || b == 8 || b == 9 || b == 10 || b == 12 || b == 13 || b == 27;
        cp437_glyphs_[b] = acted_on ? std::string(1, static_cast<char>(b)) : kLowGlyphs[b];
      } else if (b < 127) {
        cp437_glyphs_[b] = std::string(1, static_cast<char>(b));
      } else if (b == 127) {
        cp437_glyphs_[b] = "⌂";
      } else {
        char in = static_cast<char>(b);
        // One byte at a time; a single code point needs at most 4 UTF-8 bytes, so 8 is ample.
        char out[8];
        char* inp = &in;
        char* outp = out;
        size_t in_left = 1;
        size_t out_left = sizeof out;
        if (iconv(cd, &inp, &in_left, &outp, &out_left) == static_cast<size_t>(-1)) {
          iconv_close(cd);
          // The descriptor is closed before the throw, since fail() does not return.
          fail("iconv of a CP437 byte");
        }
        cp437_glyphs_[b].assign(out, static_cast<size_t>(outp - out));
      }
    }
    iconv_close(cd);
  }

  vt_ = vterm_new(rows_, cols_);
  // UTF-8 input mode fits both paths: the CP437 table produces UTF-8, and without it the output is
  // taken as UTF-8.
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen_, 1);
}

VtermScreen::~VtermScreen() {
  if (vt_ != nullptr) vterm_free(vt_);
}

std::string VtermScreen::show(const char* data, size_t n) {
  if (cp437_) {
    std::string text;
    // The unsigned char cast makes bytes 128-255 index the table's upper half instead of going
    // negative.
    for (size_t i = 0; i < n; ++i) text += cp437_glyphs_[static_cast<unsigned char>(data[i])];
    vterm_input_write(vt_, text.data(), text.size());
  } else {
    vterm_input_write(vt_, data, n);
  }
  std::string replies;
  char reply[256];
  size_t m;
  while ((m = vterm_output_read(vt_, reply, sizeof reply)) > 0) replies.append(reply, m);
  return replies;
}

void VtermScreen::view_write(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
}

void VtermScreen::resize_view(int cols, int rows) {
  cols_ = cols;
  rows_ = rows;
  vterm_set_size(vt_, rows, cols);
}

// ---- the screen ---------------------------------------------------------------------------

Cell VtermScreen::cell(int x, int y) const {
  VTermScreenCell c{};
  VTermPos pos{};
  pos.row = y - 1;
  pos.col = x - 1;
  Cell out;
  // Off-screen or unreadable positions give a default Cell: no chars, a space and default colours.
  if (x < 1 || y < 1 || x > cols_ || y > rows_ || !vterm_screen_get_cell(screen_, pos, &c))
    return out;
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) {
    // The right half of a wide glyph ends with empty chars, so row_text shows it as a space.
    if (c.chars[i] == static_cast<uint32_t>(-1)) break;  // right half of a wide glyph
    out.chars += static_cast<char32_t>(c.chars[i]);
  }
  out.ch = out.chars.empty() ? U' ' : out.chars[0];
  auto index_of = [](const VTermColor& col, bool fg) {
    if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&col) : VTERM_COLOR_IS_DEFAULT_BG(&col)) return -1;
    // RGB colours have no index, so they read as -1, just like the default.
    if (!VTERM_COLOR_IS_INDEXED(&col)) return -1;
    return static_cast<int>(col.indexed.idx);
  };
  out.fg = index_of(c.fg, true);
  out.bg = index_of(c.bg, false);
  out.blink = c.attrs.blink != 0;
  out.bold = c.attrs.bold != 0;
  return out;
}

std::string VtermScreen::row_text(int y) const {
  std::string out;
  for (int x = 1; x <= cols_; ++x) {
    const Cell c = cell(x, y);
    if (c.chars.empty()) {
      out += ' ';
    } else {
      for (char32_t cp : c.chars) vorla::append_utf8(out, cp);
    }
  }
  return out;
}

std::string VtermScreen::screen_text() const {
  std::string out;
  for (int y = 1; y <= rows_; ++y) {
    std::string row = row_text(y);
    // On an all-blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole row
    // is erased.
    row.erase(row.find_last_not_of(' ') + 1);
    out += row;
    out += '\n';
  }
  return out;
}

std::pair<int, int> VtermScreen::cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return {pos.col + 1, pos.row + 1};
}

}  // namespace vorla::e2e
