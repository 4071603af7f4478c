#include "console/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "console/terminal_bytes.h"

namespace vorla {
namespace {

constexpr TermSize SIZE_80x25{80, 25};

std::string render(Renderer& r, const TextScreen& s, int cx, int cy, TermSize size = SIZE_80x25) {
  std::string out;
  r.render(s, cx, cy, size, out);
  return out;
}

TextScreen filled(uint8_t ch, TextAttribute attr) {
  TextScreen s{};
  s.fill(ScreenCell{ch, attr});
  return s;
}

void set(TextScreen& s, int x, int y, uint8_t ch, TextAttribute attr) {
  s[cell_index(x, y)] = ScreenCell{ch, attr};
}

TEST(TerminalBytes, SetupAndRestoreBytes) {
  EXPECT_EQ(terminal_setup_bytes(false), "\x1b[?7l\x1b[?25h");
  EXPECT_EQ(terminal_restore_bytes(false), "\x1b[0m\x1b[?7h\x1b[?25h");
  EXPECT_EQ(terminal_setup_bytes(true), "");
  EXPECT_EQ(terminal_restore_bytes(true), "\x1b[0m");
}

TEST(Renderer, TypingSendsOnlyTheNewCell) {
  Renderer r(false);
  TextScreen s = filled(' ', 0x07);
  EXPECT_EQ(render(r, s, 1, 1), "\x1b[H\x1b[0;37;40m\x1b[2J");
  EXPECT_EQ(render(r, s, 1, 1), "");

  set(s, 10, 5, 'A', 0x1E);
  EXPECT_EQ(render(r, s, 11, 5), "\x1b[5;10H\x1b[93;44mA");
  EXPECT_EQ(render(r, s, 11, 5), "") << "a second render with no change sends nothing";
  set(s, 11, 5, 'B', 0x1E);
  EXPECT_EQ(render(r, s, 12, 5), "B");

  EXPECT_EQ(render(r, s, 1, 1), "\x1b[H");
  EXPECT_EQ(render(r, s, 1, 7), "\x1b[7H");
  EXPECT_EQ(render(r, s, 3, 1), "\x1b[1;3H");
  EXPECT_EQ(render(r, s, 80, 25), "\x1b[25;80H");
}

struct ColourCase {
  TextAttribute attr;
  const char* utf8;
  const char* cp437;
};

// The whole SGR sent when the terminal's attribute is unknown.
TEST(Renderer, ColourMapping) {
  const ColourCase cases[] = {
      {0x00, "0;30;40", "0;30;40"},       {0x01, "0;34;40", "0;34;40"},
      {0x02, "0;32;40", "0;32;40"},       {0x03, "0;36;40", "0;36;40"},
      {0x04, "0;31;40", "0;31;40"},       {0x05, "0;35;40", "0;35;40"},
      {0x06, "0;33;40", "0;33;40"},       {0x07, "0;37;40", "0;37;40"},
      {0x08, "0;90;40", "0;1;30;40"},     {0x09, "0;94;40", "0;1;34;40"},
      {0x0A, "0;92;40", "0;1;32;40"},     {0x0B, "0;96;40", "0;1;36;40"},
      {0x0C, "0;91;40", "0;1;31;40"},     {0x0D, "0;95;40", "0;1;35;40"},
      {0x0E, "0;93;40", "0;1;33;40"},     {0x0F, "0;97;40", "0;1;37;40"},
      {0x17, "0;37;44", "0;37;44"},       {0x27, "0;37;42", "0;37;42"},
      {0x37, "0;37;46", "0;37;46"},       {0x47, "0;37;41", "0;37;41"},
      {0x57, "0;37;45", "0;37;45"},       {0x67, "0;37;43", "0;37;43"},
      {0x70, "0;30;47", "0;30;47"},       {0x87, "0;37;40;5", "0;37;40;5"},
      {0xCE, "0;93;41;5", "0;1;33;41;5"},
  };
  for (bool cp437 : {false, true}) {
    for (const ColourCase& c : cases) {
      // A first paint knows no colour on the terminal: it is sent whole.
      Renderer r(cp437);
      const std::string out = render(r, filled('X', c.attr), 1, 1);
      EXPECT_EQ(out.substr(0, out.find('X')),
                std::string("\x1b[H\x1b[") + (cp437 ? c.cp437 : c.utf8) + "m")
          << "attr " << int{c.attr} << " cp437 " << cp437;
    }
  }
}

struct ChangeCase {
  TextAttribute from;
  TextAttribute to;
  const char* utf8;
  const char* cp437;
};

// Only what changed is sent; raw mode turns bold and blink off with SGR 0.
TEST(Renderer, ColourChanges) {
  const ChangeCase cases[] = {
      {0x07, 0x07, "", ""},
      {0x07, 0x0F, "\x1b[97m", "\x1b[1m"},
      {0x0F, 0x07, "\x1b[37m", "\x1b[0;37;40m"},
      {0x07, 0x87, "\x1b[5m", "\x1b[5m"},
      {0x87, 0x07, "\x1b[25m", "\x1b[0;37;40m"},
      {0x07, 0x1F, "\x1b[97;44m", "\x1b[1;44m"},
      {0x1F, 0x1E, "\x1b[93m", "\x1b[33m"},
      {0x0A, 0x0C, "\x1b[91m", "\x1b[31m"},
      {0x4E, 0x1E, "\x1b[44m", "\x1b[44m"},
      {0x8F, 0x0E, "\x1b[93;25m", "\x1b[0;1;33;40m"},
      {0x0E, 0x90, "\x1b[30;44;5m", "\x1b[0;30;44;5m"},
  };
  for (bool cp437 : {false, true}) {
    for (const ChangeCase& c : cases) {
      Renderer r(cp437);
      TextScreen s = filled(' ', 0x07);
      set(s, 1, 1, 'X', c.from);
      render(r, s, 2, 1);
      set(s, 1, 1, 'Y', c.to);
      // Back to column 1: CR in raw mode.
      EXPECT_EQ(render(r, s, 2, 1),
                std::string(cp437 ? "\r" : "\x1b[H") + (cp437 ? c.cp437 : c.utf8) + "Y")
          << "from " << int{c.from} << " to " << int{c.to} << " cp437 " << cp437;
    }
  }
}

// Codes a BBS client would act on go out as spaces in raw mode; all others
// as their own byte. In UTF-8 mode every code is its glyph. The cell after
// one of codes 1-31 or 127 is placed with a move that does not depend on
// where that glyph left the cursor: CR and CUF in raw mode, an absolute
// move in UTF-8.
TEST(Renderer, CharactersInBothModes) {
  const uint8_t codes[] = {1, 7, 8, 9, 10, 12, 13, 27, 0, 128, 176, 219, 254, 255, 127, 'A'};
  for (bool cp437 : {false, true}) {
    Renderer r(cp437);
    TextScreen s = filled('x', 0x07);
    render(r, s, 1, 1);
    int x = 1;
    for (uint8_t c : codes) set(s, x++, 2, c, 0x07);
    const std::string expected =
        cp437 ? std::string(
                    "\r\n\x01\r\x1b[C        \x80\xb0\xdb\xfe \x7f\r\x1b[15C"
                    "A")
              : std::string(
                    "\x1b[2H\u263A\x1b[2;2H\u2022\x1b[2;3H\u25D8\x1b[2;4H\u25CB\x1b[2;5H"
                    "\u25D9\x1b[2;6H\u2640\x1b[2;7H\u266A\x1b[2;8H\u2190\x1b[2;9H "
                    "\u00C7\u2591\u2588\u25A0 \u2302\x1b[2;16H"
                    "A");
    EXPECT_EQ(render(r, s, 17, 2), expected) << "cp437 " << cp437;
  }
}

TEST(Renderer, RawModeNeverWritesTheLastCell) {
  Renderer r(true);
  TextScreen s = filled(' ', 0x07);
  set(s, 80, 25, 'Z', 0x07);
  EXPECT_EQ(render(r, s, 1, 1).find('Z'), std::string::npos);
  EXPECT_EQ(render(r, s, 1, 1), "");
  set(s, 80, 25, ' ', 0x17);  // a blank there is reached with an erase
  EXPECT_EQ(render(r, s, 1, 1), "\x1b[25;80H\x1b[44m\x1b[K\x1b[H");
  EXPECT_EQ(render(r, s, 1, 1), "");

  Renderer wide(true);  // no erase on a wider terminal: the cell is left alone
  const TermSize size{100, 30};
  render(wide, s, 1, 1, size);
  set(s, 80, 25, 'Z', 0x07);
  EXPECT_EQ(render(wide, s, 1, 1, size), "");

  Renderer utf8(false);  // autowrap is off in UTF-8 mode: the cell is written
  render(utf8, s, 1, 1);
  set(s, 80, 25, 'Q', 0x07);
  EXPECT_EQ(render(utf8, s, 1, 1), "\x1b[25;80HQ\x1b[H");
}

// A blank shows only its background (and blink): a new foreground or another
// blank code changes nothing, and writing one needs no foreground change.
TEST(Renderer, BlanksLookAlike) {
  Renderer r(false);
  TextScreen s = filled(' ', 0x07);
  render(r, s, 1, 1);
  for (int i = 0; i < SCREEN_CELLS; ++i)
    s[i] = ScreenCell{static_cast<uint8_t>(i % 3 == 0   ? 0
                                           : i % 3 == 1 ? 255
                                                        : 32),
                      static_cast<TextAttribute>(i % 16)};
  EXPECT_EQ(render(r, s, 1, 1), "");
  set(s, 4, 4, ' ', 0x87);  // blink is part of the look
  EXPECT_EQ(render(r, s, 1, 1), "\x1b[4;4H\x1b[5m \x1b[H");

  Renderer b(false);
  TextScreen t = filled('x', 0x07);
  render(b, t, 1, 1);
  set(t, 5, 3, 'Y', 0x0E);
  set(t, 6, 3, ' ', 0x07);
  set(t, 7, 3, 'Z', 0x0E);
  EXPECT_EQ(render(b, t, 8, 3), "\x1b[3;5H\x1b[93mY Z");
  // A blank in a new background takes the foreground of what follows it: one SGR.
  set(t, 5, 9, ' ', 0x17);
  set(t, 6, 9, 'A', 0x1A);
  EXPECT_EQ(render(b, t, 7, 9), "\x1b[9;5H\x1b[92;44m A");
}

// A short run of unchanged cells is written over rather than moved past,
// but only where it needs no colour change.
TEST(Renderer, ShortGapsAreWrittenOver) {
  Renderer r(false);
  TextScreen s = filled('x', 0x07);
  render(r, s, 1, 1);
  set(s, 10, 5, 'a', 0x07);
  set(s, 12, 5, 'b', 0x07);
  EXPECT_EQ(render(r, s, 13, 5), "\x1b[5;10Haxb");
  set(s, 40, 5, 'c', 0x07);  // too far: a move is shorter
  EXPECT_EQ(render(r, s, 41, 5), "\x1b[5;40Hc");

  Renderer g(false);
  TextScreen t = filled('x', 0x07);
  set(t, 11, 5, 'x', 0x0C);
  render(g, t, 1, 1);
  set(t, 10, 5, 'a', 0x07);
  set(t, 12, 5, 'b', 0x07);
  EXPECT_EQ(render(g, t, 13, 5), "\x1b[5;10Ha\x1b[5;12Hb");
}

struct EraseCase {
  bool cp437;
  TermSize size;
  const char* name;
};

// A row's blank tail is erased with EL only where the terminal is exactly 80
// wide; wider, ECH in UTF-8 mode and spaces in raw mode. The background is
// set before the erase.
TEST(Renderer, ErasingTheRestOfARow) {
  const EraseCase cases[] = {
      {false, {80, 25}, "utf8 80x25"}, {true, {80, 25}, "raw 80x25"},
      {false, {80, 40}, "utf8 80x40"}, {false, {100, 30}, "utf8 100x30"},
      {true, {100, 30}, "raw 100x30"},
  };
  for (const EraseCase& c : cases) {
    Renderer r(c.cp437);
    TextScreen s = filled('x', 0x07);
    render(r, s, 1, 1, c.size);
    for (int x = 41; x <= 80; ++x) set(s, x, 3, ' ', 0x17);
    std::string expected = "\x1b[3;41H\x1b[44m";
    if (c.size.cols == 80) {
      expected += "\x1b[K";
    } else if (!c.cp437) {
      expected += "\x1b[40X";
    } else {
      expected += std::string(40, ' ') + "\x1b[3;41H";
    }
    EXPECT_EQ(render(r, s, 41, 3, c.size), expected) << c.name;
    EXPECT_EQ(render(r, s, 41, 3, c.size), "") << c.name;
  }
}

// A run of blanks inside a row: ECH and a move in UTF-8 mode.
TEST(Renderer, ErasingABlankRunInsideARow) {
  Renderer r(false);
  TextScreen s = filled('x', 0x07);
  render(r, s, 1, 1);
  for (int x = 11; x <= 60; ++x) set(s, x, 7, ' ', 0x07);
  EXPECT_EQ(render(r, s, 61, 7), "\x1b[7;11H\x1b[50X\x1b[7;61H");
}

TEST(Renderer, SmallTerminalNotice) {
  Renderer r(false);
  const TextScreen s = filled('x', 0x07);
  const std::string clear = "\x1b[0m\x1b[H\x1b[2J";
  // The sizes, then what the caller does about it, on a row of its own.
  EXPECT_EQ(render(r, s, 1, 1, {70, 20}),
            clear +
                "vorla-apply needs an 80x25 terminal; this one is 70x20.\x1b[2H"
                "Make the window 10 columns wider and 5 rows taller.");
  EXPECT_EQ(render(r, s, 1, 1, {70, 20}), "");
  EXPECT_EQ(render(r, s, 1, 1, {80, 24}),
            clear +
                "vorla-apply needs an 80x25 terminal; this one is 80x24.\x1b[2H"
                "Make the window 1 row taller.");
  EXPECT_EQ(render(r, s, 1, 1, {79, 30}),
            clear +
                "vorla-apply needs an 80x25 terminal; this one is 79x30.\x1b[2H"
                "Make the window 1 column wider.");
  // Too narrow for one row: wrapped at blanks, each row placed at its start.
  const std::string narrow = clear +
                             "vorla-apply needs an\x1b[2H80x25 terminal; this\x1b[3Hone is 20x30."
                             "\x1b[4HMake the window 60\x1b[5Hcolumns wider.";
  EXPECT_EQ(render(r, s, 1, 1, {20, 30}), narrow);
  r.invalidate();  // e.g. after a resume: the notice is shown again
  EXPECT_EQ(render(r, s, 1, 1, {20, 30}), narrow);
  // Too low for the sentence: the sizes alone.
  EXPECT_EQ(render(r, s, 1, 1, {20, 2}), clear + "need 80x25, is 20x2");
  EXPECT_EQ(render(r, s, 1, 1, {20, 1}), clear + "need 80x25, is 20x1");
  const std::string back = render(r, s, 1, 1);
  EXPECT_EQ(std::count(back.begin(), back.end(), 'x'), 2000) << "the whole screen is sent again";
}

}  // namespace
}  // namespace vorla
