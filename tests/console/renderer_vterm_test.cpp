// The renderer's bytes fed to a real terminal emulator (libvterm), which must
// then show exactly the cell buffer.
#include <gtest/gtest.h>
#include <vterm.h>

#include <cstdint>
#include <random>
#include <string>

#include "console/cp437.h"
#include "console/renderer.h"
#include "console/terminal_bytes.h"
#include "forms/farewell.h"
#include "forms/menu.h"
#include "images/crunch.h"
#include "images/images.h"
#include "support/scripted_device.h"

namespace vorla {
namespace {

constexpr int ANSI_COLOR[8] = {0, 4, 2, 6, 1, 5, 3, 7};

bool is_wire_control(int ch) {
  return ch == 0 || ch == 7 || ch == 8 || ch == 9 || ch == 10 || ch == 12 || ch == 13 || ch == 27;
}

bool is_blank(uint8_t ch, bool cp437) {
  return ch == 0 || ch == ' ' || ch == 255 || (cp437 && is_wire_control(ch));
}

// In raw mode a byte that libvterm would take as a control (or as part of a
// UTF-8 character) is shown to it as a private-use character instead.
constexpr char32_t RAW_BASE = 0xE000;

// A terminal emulator of the given size. Output meant for a raw CP437 client
// goes through a checker that also keeps the rules of that mode.
class Terminal {
 public:
  Terminal(int rows, int cols, bool cp437) : cp437_(cp437), rows_(rows), cols_(cols) {
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
    // Something of ours everywhere, to see what is overwritten.
    std::string fill = "\x1b[35;42m";
    for (int y = 1; y <= rows; ++y)
      fill += "\x1b[" + std::to_string(y) + "H" + std::string(cols, 'Z');
    raw_feed(fill);
  }
  ~Terminal() { vterm_free(vt_); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void resize(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
    vterm_set_size(vt_, rows, cols);
  }

  void raw_feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  // Writes that move the cursor behind the renderer's back.
  void garbage(const std::string& bytes) {
    raw_feed(bytes);
    x_ = y_ = 0;
  }

  // Feeds renderer output, checking on the way that it is only cursor moves,
  // SGR, erases and characters, that no character is written past column 80
  // (no reliance on autowrap) and, in raw mode, none at column 80 of row 25.
  // The checker follows the cursor as the most limited client would: after
  // column 80 (raw mode, autowrap on) the row is unknown, after a PC glyph
  // below 32 or 127 the column is (some clients neither draw nor advance
  // over such a byte, and some terminals draw such a glyph wide), and no
  // character and no relative move may then come before a move that makes
  // them known again. Relative moves, CR and LF are raw-mode only.
  void feed(const std::string& bytes) {
    std::string to_vterm;
    for (size_t i = 0; i < bytes.size(); ++i) {
      const auto b = static_cast<uint8_t>(bytes[i]);
      if (b == '\r') {
        EXPECT_TRUE(cp437_) << "CR in UTF-8 mode";
        x_ = 1;
        to_vterm += '\r';
        continue;
      }
      if (b == '\n') {
        // Only in column 1 (some clients take LF as a new line), never on
        // the last row (it scrolls).
        EXPECT_TRUE(cp437_) << "LF in UTF-8 mode";
        EXPECT_EQ(x_, 1) << "LF away from column 1";
        EXPECT_TRUE(y_ >= 1 && y_ < 25) << "LF from row " << y_;
        ++y_;
        to_vterm += '\n';
        continue;
      }
      if (b == 27) {
        ASSERT_LT(i + 1, bytes.size());
        ASSERT_EQ(bytes[i + 1], '[') << "only CSI sequences are sent";
        size_t j = i + 2;
        while (j < bytes.size() && (bytes[j] < 0x40 || bytes[j] > 0x7E)) ++j;
        ASSERT_LT(j, bytes.size()) << "unfinished sequence";
        const std::string params = bytes.substr(i + 2, j - i - 2);
        check_sequence(params, bytes[j]);
        to_vterm += bytes.substr(i, j - i + 1);
        i = j;
        continue;
      }
      ASSERT_FALSE(b < 32 && (!cp437_ || is_wire_control(b))) << "control byte " << int{b};
      if (!cp437_ && (b & 0xC0) == 0x80) {  // continuation of a UTF-8 character
        to_vterm += static_cast<char>(b);
        continue;
      }
      ASSERT_GE(x_, 1) << "character written with the column unknown";
      ASSERT_GE(y_, 1) << "character written with the row unknown";
      ASSERT_LE(x_, 80) << "character written past column 80";
      ASSERT_FALSE(cp437_ && x_ == 80 && y_ == 25) << "raw mode wrote the last cell";
      const bool pc_control = cp437_ ? (b < 32 || b == 127) : is_pc_control_glyph(bytes, i);
      ++x_;
      if (cp437_ && x_ > 80) y_ = 0;
      if (pc_control) x_ = 0;
      if (cp437_ && (b < 32 || b >= 127)) {
        append_utf8(to_vterm, RAW_BASE + b);
      } else {
        to_vterm += static_cast<char>(b);
      }
    }
    raw_feed(to_vterm);
  }

  // Whether the UTF-8 character at bytes[i] is the glyph of a PC code 1-31 or 127.
  static bool is_pc_control_glyph(const std::string& bytes, size_t i) {
    for (int code = 1; code < 128; code = code == 31 ? 127 : code + 1) {
      std::string glyph;
      append_utf8(glyph, CP437_TO_UNICODE[code]);
      if (bytes.compare(i, glyph.size(), glyph) == 0) return true;
    }
    return false;
  }

  // Whether the terminal shows the cells, and the cursor at (cx, cy).
  ::testing::AssertionResult shows(const TextScreen& cells, int cx, int cy) const {
    for (int y = 1; y <= 25; ++y) {
      for (int x = 1; x <= 80; ++x) {
        const ScreenCell want = cells[cell_index(x, y)];
        if (cp437_ && x == 80 && y == 25 && (!is_blank(want.ch, true) || cols_ != 80)) continue;
        VTermScreenCell got;
        vterm_screen_get_cell(screen_, VTermPos{y - 1, x - 1}, &got);
        std::string why = cell_mismatch(want, got);
        if (!why.empty())
          return ::testing::AssertionFailure()
                 << "cell (" << x << "," << y << ") ch " << int{want.ch} << " attr "
                 << int{want.attr} << ": " << why;
      }
    }
    for (int y = 1; y <= rows_; ++y) {
      for (int x = 1; x <= cols_; ++x) {
        if (x <= 80 && y <= 25) continue;
        VTermScreenCell got;
        vterm_screen_get_cell(screen_, VTermPos{y - 1, x - 1}, &got);
        if (got.chars[0] != 'Z')
          return ::testing::AssertionFailure()
                 << "cell (" << x << "," << y << ") outside was changed";
      }
    }
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    if (pos.col != cx - 1 || pos.row != cy - 1)
      return ::testing::AssertionFailure() << "cursor at (" << pos.col + 1 << "," << pos.row + 1
                                           << "), wanted (" << cx << "," << cy << ")";
    return ::testing::AssertionSuccess();
  }

  std::u32string row_text(int y, int from, int to) const {
    std::u32string s;
    for (int x = from; x <= to; ++x) {
      VTermScreenCell got;
      vterm_screen_get_cell(screen_, VTermPos{y - 1, x - 1}, &got);
      s += got.chars[0] == 0 ? U' ' : static_cast<char32_t>(got.chars[0]);
    }
    return s;
  }

 private:
  void check_sequence(const std::string& params, char final_byte) {
    switch (final_byte) {
      case 'H': {
        const size_t semi = params.find(';');
        const std::string row = params.substr(0, semi);
        y_ = row.empty() ? 1 : std::stoi(row);
        x_ = semi == std::string::npos ? 1 : std::stoi(params.substr(semi + 1));
        EXPECT_TRUE(y_ >= 1 && y_ <= 25 && x_ >= 1 && x_ <= 80) << "move to " << params;
        break;
      }
      case 'A':
      case 'B':
      case 'C':
      case 'D': {
        EXPECT_TRUE(cp437_) << "relative move in UTF-8 mode";
        const int n = params.empty() ? 1 : std::stoi(params);
        EXPECT_GE(n, 1);
        if (final_byte == 'A' || final_byte == 'B') {
          EXPECT_GE(y_, 1) << "vertical move from an unknown row";
          if (y_ >= 1) y_ += final_byte == 'A' ? -n : n;
          EXPECT_TRUE(y_ == 0 || (y_ >= 1 && y_ <= 25)) << "vertical move out of the screen";
        } else {
          EXPECT_TRUE(x_ >= 1 && x_ <= 80) << "horizontal move from an unknown column";
          if (x_ >= 1) x_ += final_byte == 'D' ? -n : n;
          EXPECT_TRUE(x_ == 0 || (x_ >= 1 && x_ <= 80)) << "horizontal move out of the screen";
        }
        break;
      }
      case 'm':
        break;
      case 'K':
        EXPECT_TRUE(params.empty());
        EXPECT_EQ(cols_, 80) << "EL on a terminal wider than 80 columns";
        break;
      case 'X':
        EXPECT_FALSE(cp437_) << "ECH in raw mode";
        break;
      case 'J':
        EXPECT_EQ(params, "2");
        EXPECT_TRUE(cols_ == 80 && rows_ == 25) << "ED on a terminal larger than 80x25";
        EXPECT_EQ(x_, 1);
        EXPECT_EQ(y_, 1);
        break;
      default:
        ADD_FAILURE() << "unexpected sequence ending in " << final_byte;
    }
  }

  std::string cell_mismatch(ScreenCell want, const VTermScreenCell& got) const {
    const int bg = bg_of(want.attr);
    if (!VTERM_COLOR_IS_INDEXED(&got.bg) || got.bg.indexed.idx != ANSI_COLOR[bg])
      return "background";
    if (got.attrs.blink != (blink_of(want.attr) ? 1u : 0u)) return "blink";
    if (is_blank(want.ch, cp437_)) {
      if (got.chars[0] != 0 && got.chars[0] != ' ') return "not blank";
      return "";
    }
    const char32_t glyph = cp437_ ? (want.ch >= 32 && want.ch < 127 ? want.ch : RAW_BASE + want.ch)
                                  : CP437_TO_UNICODE[want.ch];
    if (got.chars[0] != glyph) return "character " + std::to_string(got.chars[0]);
    const int fg = fg_of(want.attr);
    const int fg_index = cp437_ ? ANSI_COLOR[fg & 7] : ANSI_COLOR[fg & 7] + (fg & 8);
    if (!VTERM_COLOR_IS_INDEXED(&got.fg) || got.fg.indexed.idx != fg_index) return "foreground";
    if (got.attrs.bold != ((cp437_ && fg >= 8) ? 1u : 0u)) return "bold";
    return "";
  }

  bool cp437_;
  int rows_;
  int cols_;
  VTerm* vt_;
  VTermScreen* screen_;
  int x_ = 0;  // where the checker has the cursor; 0: unknown
  int y_ = 0;
};

// Screens that look like the program's: areas of one colour, text runs, boxes
// of line characters, now and then any code and attribute at all.
class ScreenMaker {
 public:
  explicit ScreenMaker(uint32_t seed) : rng_(seed) {}

  int below(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }

  TextAttribute attr() {
    const int r = below(10);
    if (r == 0) return static_cast<TextAttribute>(below(256));  // blink included
    return static_cast<TextAttribute>(below(16) | (below(3) == 0 ? below(8) << 4 : 0));
  }

  uint8_t code() {
    const int r = below(10);
    if (r < 5) return static_cast<uint8_t>('A' + below(26));
    if (r < 7) return ' ';
    if (r < 8) return static_cast<uint8_t>(176 + below(48));  // blocks and lines
    return static_cast<uint8_t>(below(256));
  }

  void clear(TextScreen& s, TextAttribute a) { s.fill(ScreenCell{' ', a}); }

  void run(TextScreen& s) {
    const int x = 1 + below(80), y = 1 + below(25), len = 1 + below(40);
    const TextAttribute a = attr();
    const bool blanks = below(3) == 0;
    for (int i = 0; i < len && x + i <= 80; ++i)
      s[cell_index(x + i, y)] = ScreenCell{blanks ? uint8_t{' '} : code(), a};
  }

  void noise(TextScreen& s) {
    for (ScreenCell& c : s)
      c = ScreenCell{static_cast<uint8_t>(below(256)), static_cast<TextAttribute>(below(256))};
  }

  void scroll(TextScreen& s, TextAttribute a) {
    std::copy(s.begin() + 80, s.end(), s.begin());
    std::fill(s.end() - 80, s.end(), ScreenCell{' ', a});
  }

  // Blanks take another foreground: nothing to send for them.
  void refg_blanks(TextScreen& s) {
    for (ScreenCell& c : s)
      if (c.ch == ' ') c.attr = static_cast<TextAttribute>((c.attr & 0xF0) | below(16));
  }

  void mutate(TextScreen& s) {
    const int r = below(20);
    if (r < 8) {
      const int n = 1 + below(3);
      for (int i = 0; i < n; ++i) run(s);
    } else if (r < 10) {
      clear(s, attr() & 0x7F);
      for (int i = below(30); i > 0; --i) run(s);
    } else if (r < 12) {
      scroll(s, attr() & 0x7F);
    } else if (r < 13) {
      noise(s);
    } else if (r < 14) {
      refg_blanks(s);
    } else if (r < 16) {
      s[below(2000)] = ScreenCell{code(), attr()};  // a typed character
    } else if (r < 17) {
      // Blank codes shown alike: 0, 32 and 255 in one background.
      for (ScreenCell& c : s)
        if (c.ch == 0 || c.ch == ' ' || c.ch == 255)
          c.ch = static_cast<uint8_t>(below(2) == 0 ? 0 : 255);
    } else {
      for (int i = 0; i < 10; ++i) run(s);
    }
  }

 private:
  std::mt19937 rng_;
};

struct TermSetup {
  bool cp437;
  int rows;
  int cols;
};

void random_frames(const TermSetup& setup, uint32_t seed, int frames) {
  SCOPED_TRACE(::testing::Message() << "cp437 " << setup.cp437 << " size " << setup.cols << "x"
                                    << setup.rows << " seed " << seed);
  Terminal term(setup.rows, setup.cols, setup.cp437);
  Renderer r(setup.cp437);
  term.raw_feed(std::string(terminal_setup_bytes(setup.cp437)));
  ScreenMaker make(seed);
  TextScreen s{};
  make.clear(s, 0x07);
  const TermSize size{setup.cols, setup.rows};
  for (int frame = 0; frame < frames; ++frame) {
    SCOPED_TRACE(::testing::Message() << "frame " << frame);
    make.mutate(s);
    const int event = make.below(25);
    if (event == 0) {
      // The terminal was drawn on behind our back (a resume): repaint.
      term.garbage("\x1b[0;1;4;7;33;45m\x1b[3;7HGARBAGE\x1b[12;60Hmore garbage\x1b[25;76Hjunk!");
      r.invalidate();
    }
    const int cx = 1 + make.below(80), cy = 1 + make.below(25);
    std::string out;
    r.render(s, cx, cy, size, out);
    term.feed(out);
    ASSERT_TRUE(term.shows(s, cx, cy));
    std::string again;
    r.render(s, cx, cy, size, again);
    ASSERT_EQ(again, "") << "nothing changed, yet something was sent";
  }
}

TEST(RendererVterm, RandomScreensShowExactly) {
  const TermSetup setups[] = {
      {false, 25, 80}, {true, 25, 80},  {false, 30, 100},
      {true, 30, 100}, {false, 30, 80}, {true, 30, 80},
  };
  uint32_t seed = 1;
  for (const TermSetup& setup : setups)
    for (int i = 0; i < 4; ++i) random_frames(setup, seed++, 60);
}

// The first render, and every render after invalidate(), paints all 2000
// cells over whatever the terminal had.
TEST(RendererVterm, RepaintCoversEveryCell) {
  for (bool cp437 : {false, true}) {
    for (TermSize size : {TermSize{80, 25}, TermSize{90, 27}}) {
      Terminal term(size.rows, size.cols, cp437);
      Renderer r(cp437);
      term.raw_feed(std::string(terminal_setup_bytes(cp437)));
      ScreenMaker make(7);
      TextScreen s{};
      make.noise(s);
      std::string out;
      r.render(s, 1, 1, size, out);
      term.feed(out);
      ASSERT_TRUE(term.shows(s, 1, 1));
      // The terminal is drawn on behind the renderer's back; after
      // invalidate() the same screen is sent again in full.
      std::string junk = "\x1b[0;1;33;45m";
      for (int y = 1; y <= 25; ++y)
        junk += "\x1b[" + std::to_string(y) + "H" + std::string(80, '#');
      term.garbage(junk);
      r.invalidate();
      out.clear();
      r.render(s, 40, 12, size, out);
      term.feed(out);
      ASSERT_TRUE(term.shows(s, 40, 12)) << "cp437 " << cp437;
    }
  }
}

TEST(RendererVterm, SmallTerminalShowsANoticeThenTheScreenWhenItGrows) {
  for (bool cp437 : {false, true}) {
    Terminal term(25, 80, cp437);
    Renderer r(cp437);
    term.raw_feed(std::string(terminal_setup_bytes(cp437)));
    ScreenMaker make(3);
    TextScreen s{};
    make.noise(s);
    std::string out;
    r.render(s, 5, 5, TermSize{80, 25}, out);
    term.feed(out);
    ASSERT_TRUE(term.shows(s, 5, 5));

    term.resize(20, 70);
    out.clear();
    r.render(s, 5, 5, TermSize{70, 20}, out);
    term.garbage(out);
    const std::u32string notice = U"vorla-apply needs an 80x25 terminal; this one is 70x20.";
    const std::u32string grow = U"Make the window 10 columns wider and 5 rows taller.";
    EXPECT_EQ(term.row_text(1, 1, 70), notice + std::u32string(70 - notice.size(), U' '));
    EXPECT_EQ(term.row_text(2, 1, 70), grow + std::u32string(70 - grow.size(), U' '));
    EXPECT_EQ(term.row_text(3, 1, 70), std::u32string(70, U' '));
    out.clear();
    r.render(s, 5, 5, TermSize{70, 20}, out);
    EXPECT_EQ(out, "") << "the notice is sent once per size";

    // Too narrow for the notice on one row: it wraps.
    term.resize(10, 30);
    out.clear();
    r.render(s, 5, 5, TermSize{30, 10}, out);
    term.garbage(out);
    EXPECT_EQ(term.row_text(1, 1, 30), U"vorla-apply needs an 80x25    ");
    EXPECT_EQ(term.row_text(2, 1, 30), U"terminal; this one is 30x10.  ");

    make.mutate(s);  // the program goes on meanwhile
    out.clear();
    r.render(s, 6, 5, TermSize{30, 10}, out);
    EXPECT_EQ(out, "");

    // Back to full size: the whole screen comes back, the unchanged part too.
    term.resize(25, 80);
    out.clear();
    r.render(s, 6, 5, TermSize{80, 25}, out);
    term.feed(out);
    ASSERT_TRUE(term.shows(s, 6, 5));
  }
}

// ---- each saving lands the same cells ---------------------------------------

void put_text(TextScreen& s, int x, int y, std::string_view text, TextAttribute a) {
  for (char c : text) s[cell_index(x++, y)] = ScreenCell{static_cast<uint8_t>(c), a};
}

TextScreen joining_screen() {
  TextScreen s{};
  s.fill(ScreenCell{' ', 0x07});
  paint_image(s, JOINING_SCREEN);
  return s;
}

// The farewell text as a wave pass leaves it: dark grey, one letter light green.
TextScreen wave_frame(int highlight) {
  TextScreen s = joining_screen();
  for (int i = 0; i < static_cast<int>(FAREWELL_TEXT.size()); ++i)
    s[cell_index(32 + i, 24)] = ScreenCell{static_cast<uint8_t>(FAREWELL_TEXT[i]),
                                           static_cast<TextAttribute>(i + 1 == highlight ? 10 : 8)};
  return s;
}

struct Frame {
  TextScreen before;
  int bx, by;  // cursor before
  TextScreen after;
  int ax, ay;  // cursor after
};

struct SavingCase {
  const char* name;
  Frame (*make)();
  int max_utf8;       // the most bytes the change may take in each mode
  int max_cp437;      // (-1: no bound)
  const char* cp437;  // the bytes raw mode sends for it, if pinned
};

TextScreen base_screen() {
  TextScreen s{};
  s.fill(ScreenCell{' ', 0x07});
  put_text(s, 1, 5, "Handle .........................................", 0x02);
  put_text(s, 1, 6, "Real name ......................................", 0x02);
  return s;
}

const SavingCase SAVINGS[] = {
    // Wave passes: the cursor waits after the text during the pause, the
    // two letters whose colour changed are reached with CUB.
    {"wave pass forward", [] { return Frame{wave_frame(4), 51, 24, wave_frame(5), 51, 24}; }, 30,
     24, "\x1b[16Dm\x1b[32mo\x1b[14C"},
    {"wave pass turning at the last letter",
     [] { return Frame{wave_frame(19), 51, 24, wave_frame(18), 51, 24}; }, 30, 24, nullptr},
    {"wave pass back to the first letter",
     [] { return Frame{wave_frame(2), 51, 24, wave_frame(1), 51, 24}; }, 30, 24, nullptr},
    // Two changed cells with unchanged ones of other colours between: CUF.
    {"gap forward on a row",
     [] {
       Frame f{base_screen(), 1, 1, base_screen(), 1, 1};
       put_text(f.before, 10, 3, "AB", 0x0E);
       put_text(f.after, 10, 3, "AB", 0x0E);
       put_text(f.after, 10, 5, "x", 0x0A);
       put_text(f.after, 30, 5, "y", 0x0A);
       f.ax = 31;
       f.ay = 5;
       return f;
     },
     -1, -1, "\x1b[5;10H\x1b[1mx\x1b[19Cy"},
    // The cursor goes back along the row it is on: CUB.
    {"cursor back on its row",
     [] {
       Frame f{base_screen(), 40, 6, base_screen(), 12, 6};
       return f;
     },
     8, 5, "\x1b[28D"},
    // To the start of the next row: CR LF.
    {"start of the next row",
     [] {
       Frame f{base_screen(), 50, 15, base_screen(), 1, 16};
       put_text(f.after, 1, 16, "Q", 0x02);
       f.ax = 2;
       return f;
     },
     -1, -1, "\r\nQ"},
    // A column on the row above: CUU and CUB beat a whole move only when short.
    {"one row up, a few columns left",
     [] {
       Frame f{base_screen(), 20, 16, base_screen(), 18, 15};
       return f;
     },
     -1, 7, "\x1b[A\x1b[2D"},
    // Blanks that already look right, in the current background, are written
    // over instead of moving past them.
    {"blanks written over instead of a move",
     [] {
       Frame f{base_screen(), 1, 1, base_screen(), 1, 1};
       put_text(f.after, 60, 10, "a", 0x07);
       put_text(f.after, 63, 10, "b", 0x07);
       f.ax = 64;
       f.ay = 10;
       return f;
     },
     -1, -1, "\x1b[10;60H\x1b[37ma  b"},
    // After a PC glyph below 32 the next cell is placed with a move that does
    // not depend on where the cursor went: CR and CUF in raw mode.
    {"cell after the up and down arrows",
     [] {
       Frame f{base_screen(), 1, 1, base_screen(), 1, 1};
       put_text(f.after, 19, 24, "\x1e\x1f Up", 0x0A);
       f.ax = 80;
       f.ay = 24;
       return f;
     },
     -1, -1, "\x1b[24;19H\x1b[1m\x1e\r\x1b[19C\x1f\r\x1b[21CUp\x1b[56C"},
    // The cursor after a glyph of code 127: it is placed, never assumed.
    {"cursor after code 127",
     [] {
       Frame f{base_screen(), 1, 1, base_screen(), 41, 12};
       put_text(f.after, 40, 12, "\x7f", 0x0F);
       return f;
     },
     -1, -1, "\x1b[12;40H\x1b[1;37m\x7f\r\x1b[40C"},
    // A colour change from bold to plain needs SGR 0 in raw mode, and then
    // every colour again; from plain to bright only the bold and the colour.
    {"colour built from what is set",
     [] {
       Frame f{base_screen(), 1, 1, base_screen(), 1, 1};
       put_text(f.after, 1, 8, "A", 0x0A);
       put_text(f.after, 2, 8, "B", 0x02);
       put_text(f.after, 3, 8, "C", 0x0B);
       f.ax = 4;
       f.ay = 8;
       return f;
     },
     -1, -1, "\x1b[8H\x1b[1mA\x1b[0;32;40mB\x1b[1;36mC"},
};

// Each case in both modes: the terminal shows the screen before, then gets
// only the change, and must show the screen after, cell by cell, with the
// cursor.
TEST(RendererVterm, EachSavingLandsTheSameCells) {
  for (const SavingCase& c : SAVINGS) {
    for (bool cp437 : {false, true}) {
      SCOPED_TRACE(::testing::Message() << c.name << (cp437 ? " (CP437)" : " (UTF-8)"));
      const Frame f = c.make();
      Terminal term(25, 80, cp437);
      Renderer r(cp437);
      term.raw_feed(std::string(terminal_setup_bytes(cp437)));
      std::string out;
      r.render(f.before, f.bx, f.by, TermSize{}, out);
      term.feed(out);
      ASSERT_TRUE(term.shows(f.before, f.bx, f.by));
      out.clear();
      r.render(f.after, f.ax, f.ay, TermSize{}, out);
      term.feed(out);
      ASSERT_TRUE(term.shows(f.after, f.ax, f.ay));
      const int most = cp437 ? c.max_cp437 : c.max_utf8;
      if (most >= 0) {
        EXPECT_LE(static_cast<int>(out.size()), most);
      }
      if (cp437 && c.cp437 != nullptr) {
        EXPECT_EQ(out, c.cp437);
      }
      std::string again;
      r.render(f.after, f.ax, f.ay, TermSize{}, again);
      EXPECT_EQ(again, "");
    }
  }
}

// In any window from 20 columns on, the notice shows both sizes whole,
// wrapped over its rows, every row inside the window (in raw mode clear of
// the last column, where some clients wrap), nothing below it.
TEST(RendererVterm, TheSmallTerminalNoticeFitsEveryWindowFrom20Columns) {
  const TermSize sizes[] = {{79, 25}, {40, 10}, {30, 3}, {25, 25}, {20, 10},
                            {20, 3},  {20, 2},  {20, 1}, {21, 1},  {79, 1}};
  for (bool cp437 : {false, true}) {
    for (const TermSize size : sizes) {
      const std::string has = std::to_string(size.cols) + "x" + std::to_string(size.rows);
      SCOPED_TRACE(has + (cp437 ? " raw" : " utf-8"));
      VTerm* vt = vterm_new(size.rows, size.cols);
      vterm_set_utf8(vt, 1);
      VTermScreen* screen = vterm_obtain_screen(vt);
      vterm_screen_reset(screen, 1);
      Renderer r(cp437);
      TextScreen s{};
      s.fill(ScreenCell{'q', 0x1E});
      std::string out;
      r.render(s, 1, 1, size, out);
      vterm_input_write(vt, out.data(), out.size());
      std::string words;  // the rows joined by blanks
      int last_row = 0;
      for (int y = 1; y <= size.rows; ++y) {
        std::string row;
        for (int x = 1; x <= size.cols; ++x) {
          VTermScreenCell c;
          vterm_screen_get_cell(screen, VTermPos{y - 1, x - 1}, &c);
          row += c.chars[0] == 0 ? ' ' : static_cast<char>(c.chars[0]);
        }
        if (cp437) {
          EXPECT_EQ(row.back(), ' ') << "row " << y << " reaches the last column";
        }
        row.erase(row.find_last_not_of(' ') + 1);
        if (row.empty()) continue;
        EXPECT_EQ(last_row, y - 1) << "a blank row inside the notice";
        last_row = y;
        if (!words.empty()) words += ' ';
        words += row;
      }
      EXPECT_NE(words.find("80x25"), std::string::npos) << words;
      EXPECT_NE(words.find(has), std::string::npos) << words;
      EXPECT_EQ(words.find('q'), std::string::npos) << "the screen leaked into the notice";
      vterm_free(vt);
    }
  }
}

// Every pass of the farewell's wave over a whole cycle and more, as the
// console presents them: the pass's cells with the cursor after the text
// (the pause), then the backspaces' cursor move left to the next pass (the
// look for a key that finds none). A pass fits a 2400 bit/s line in raw
// mode (240 bytes a second, 100 ms a pass).
TEST(RendererVterm, WavePassesFitASlowLine) {
  for (bool cp437 : {false, true}) {
    SCOPED_TRACE(cp437 ? "CP437" : "UTF-8");
    Terminal term(25, 80, cp437);
    Renderer r(cp437);
    term.raw_feed(std::string(terminal_setup_bytes(cp437)));
    std::string out;
    TextScreen s = wave_frame(1);
    r.render(s, 51, 24, TermSize{}, out);
    term.feed(out);
    ASSERT_TRUE(term.shows(s, 51, 24));
    int pos = 1;
    bool forward = true;
    size_t most = 0;
    for (int pass = 2; pass <= 80; ++pass) {
      if (forward && pos < 19) ++pos;
      if (!forward && pos > 1) --pos;
      if (pos == 19 || pos == 1) forward = !forward;
      SCOPED_TRACE(::testing::Message() << "pass " << pass << ", highlight " << pos);
      // The look for a key: the cursor is back on the first letter.
      out.clear();
      r.render(s, 32, 24, TermSize{}, out, false);
      EXPECT_EQ(out, "") << "a cursor-only change was sent before more output";
      s = wave_frame(pos);
      r.render(s, 51, 24, TermSize{}, out);
      term.feed(out);
      ASSERT_TRUE(term.shows(s, 51, 24));
      most = std::max(most, out.size());
    }
    EXPECT_LE(most, cp437 ? 24u : 30u);
  }
}

// A render that leaves the cursor out sends nothing for a cursor-only
// change, and places the cursor at the next render that shows it.
TEST(RendererVterm, ACursorOnlyChangeWaitsForTheNextRender) {
  for (bool cp437 : {false, true}) {
    Terminal term(25, 80, cp437);
    Renderer r(cp437);
    term.raw_feed(std::string(terminal_setup_bytes(cp437)));
    TextScreen s = base_screen();
    std::string out;
    r.render(s, 1, 1, TermSize{}, out);
    term.feed(out);
    out.clear();
    r.render(s, 30, 7, TermSize{}, out, false);
    EXPECT_EQ(out, "");
    // Cells changed meanwhile: they are sent, the cursor is not placed.
    put_text(s, 5, 9, "\x1e", 0x0A);
    r.render(s, 6, 9, TermSize{}, out, false);
    term.feed(out);
    EXPECT_NE(out, "");
    out.clear();
    r.render(s, 6, 9, TermSize{}, out);
    term.feed(out);
    EXPECT_TRUE(term.shows(s, 6, 9)) << (cp437 ? "CP437" : "UTF-8");
  }
}

// The whole program on a scripted device, its output fed to the terminal as
// it goes. Whenever the program blocks (a person may be looking), the
// terminal shows every cell and the cursor. A look for a key that does not
// block sends nothing when only the cursor moved: the wave's look after its
// backspaces never does.
class WatchedDevice : public ScriptedDevice {
 public:
  WatchedDevice(bool cp437, Terminal& term) : ScriptedDevice(cp437), term_(term) {}

  int blocking_checks = 0;
  int looks_that_sent_a_move = 0;
  size_t wave_pass_max = 0;  // bytes between two pauses of the wave
  int wave_passes = 0;

  void take_terminal() override {
    const size_t before = output.size();
    ScriptedDevice::take_terminal();
    term_.raw_feed(output.substr(before));
    fed_ = output.size();
  }

  WaitResult wait(int timeout_ms, bool for_input) override {
    const std::string fresh = output.substr(fed_);
    fed_ = output.size();
    term_.feed(fresh);
    if (timeout_ms != 0) {
      ++blocking_checks;
      EXPECT_TRUE(term_.shows(last.cells, last.x, last.y)) << "at " << now << " ms";
      if (timeout_ms == 100 && !for_input) {  // a pause of the wave
        if (++wave_passes > 1) wave_pass_max = std::max(wave_pass_max, since_pause_ + fresh.size());
        since_pause_ = 0;
      }
    } else {
      since_pause_ += fresh.size();
      if (!fresh.empty() && cursor_only(fresh)) ++looks_that_sent_a_move;
    }
    return ScriptedDevice::wait(timeout_ms, for_input);
  }

 private:
  // Bytes that are only cursor moves.
  static bool cursor_only(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\r') continue;
      if (bytes[i] != '\x1b') return false;
      size_t j = i + 2;
      while (j < bytes.size() && (bytes[j] < 0x40 || bytes[j] > 0x7E)) ++j;
      if (j >= bytes.size() || std::string_view("ABCDH").find(bytes[j]) == std::string_view::npos)
        return false;
      i = j;
    }
    return true;
  }

  Terminal& term_;
  size_t fed_ = 0;
  size_t since_pause_ = 0;
};

TEST(RendererVterm, WhenTheProgramWaitsTheTerminalShowsEverything) {
  for (bool cp437 : {false, true}) {
    SCOPED_TRACE(cp437 ? "CP437" : "UTF-8");
    Terminal term(25, 80, cp437);
    WatchedDevice dev(cp437, term);
    dev.type("\x1b[B", 800).type("P", 300).type("\x1b[A", 400).type("q", 300);
    dev.esc(300).type("x", 2100);  // about 20 passes of the wave
    vorla::run_program(dev);
    EXPECT_GT(dev.blocking_checks, 30);
    EXPECT_GE(dev.wave_passes, 15);
    EXPECT_EQ(dev.looks_that_sent_a_move, 0);
    EXPECT_LE(dev.wave_pass_max, cp437 ? 24u : 30u);
  }
}

}  // namespace
}  // namespace vorla
