// The renderer's bytes fed to a real terminal emulator (libvterm), which must
// then show exactly the cell buffer.
#include <gtest/gtest.h>
#include <vterm.h>

#include <cstdint>
#include <random>
#include <string>

#include "console/cp437.h"
#include "console/renderer.h"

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
  void feed(const std::string& bytes) {
    std::string to_vterm;
    for (size_t i = 0; i < bytes.size(); ++i) {
      const auto b = static_cast<uint8_t>(bytes[i]);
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
      ASSERT_GE(x_, 1) << "character written with the cursor position unknown";
      ASSERT_LE(x_, 80) << "character written past column 80";
      ASSERT_FALSE(cp437_ && x_ == 80 && y_ == 25) << "raw mode wrote the last cell";
      ++x_;
      if (cp437_ && (b < 32 || b >= 127)) {
        append_utf8(to_vterm, RAW_BASE + b);
      } else {
        to_vterm += static_cast<char>(b);
      }
    }
    raw_feed(to_vterm);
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
  term.raw_feed(r.setup_bytes());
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
      term.raw_feed(r.setup_bytes());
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
    term.raw_feed(r.setup_bytes());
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
    EXPECT_EQ(term.row_text(1, 1, 70), notice + std::u32string(70 - notice.size(), U' '));
    EXPECT_EQ(term.row_text(2, 1, 70), std::u32string(70, U' '));
    out.clear();
    r.render(s, 5, 5, TermSize{70, 20}, out);
    EXPECT_EQ(out, "") << "the notice is sent once per size";

    // Not even room for the notice: it is cut to the width.
    term.resize(10, 30);
    out.clear();
    r.render(s, 5, 5, TermSize{30, 10}, out);
    term.garbage(out);
    EXPECT_EQ(term.row_text(1, 1, 30), notice.substr(0, 30));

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

}  // namespace
}  // namespace vorla
