/*
 * Checks the Console against a ScriptedDevice, which plays typed bytes at set times on a simulated
 * clock (now), holds files and records output, screens and how the run ended. Writing fills an
 * 80×25 grid of character and attribute cells whose changes reach the terminal only through
 * present. Terminal bytes are decoded into keys, with extended keys given as 0 followed by a scan
 * code, and read_line edits a line from those keys. Answer files are written through a 128-byte
 * buffer, and failures are kept in io_result. run_console_program turns breaks, signals, hang-ups,
 * end of input, failed I/O and exceptions into exit codes.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <regex>
#include <source_location>

#include "support/screen_helpers.h"
#include "support/scripted_device.h"

namespace vorla {
namespace {

using test::at;
using test::text_at;

// ---- writing -----------------------------------------------------------------

struct WriteCase {
  // Also used as the suffix of each instantiated test's name.
  const char* name;
  int x, y;            // cursor before
  std::string text;    // written with write_text
  int end_x, end_y;    // cursor after
  int cell_x, cell_y;  // a cell to look at
  uint8_t cell_ch;     // what it must hold
};

class WriteTextTest : public ::testing::TestWithParam<WriteCase> {};

// A Q is placed at (5,5) before each case, so a case can show that a control code left that cell
// alone.
TEST_P(WriteTextTest, MovesTheCursorAndFillsCells) {
  const WriteCase& c = GetParam();
  ScriptedDevice dev;
  Console con(dev);
  con.clear_screen();
  con.goto_xy(5, 5);
  con.write_text("Q");  // a mark that a backspace must leave alone
  con.goto_xy(c.x, c.y);
  con.write_text(c.text);
  EXPECT_EQ(con.where_x(), c.end_x);
  EXPECT_EQ(con.where_y(), c.end_y);
  EXPECT_EQ(at(con.cells(), c.cell_x, c.cell_y).ch, c.cell_ch);
}

// Example, wraps_after_column_80: x lands at column 79 and y at 80, then z wraps to (1,4), leaving
// the cursor at (2,4). In scrolls_below_row_25 the x written at (80,25) moves up to row 24 when
// the cursor wraps past the last row.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteTextTest,
    ::testing::Values(WriteCase{"plain", 3, 2, "ab", 5, 2, 4, 2, 'b'},
                      WriteCase{"backspace_erases_nothing", 6, 5, "\b", 5, 5, 5, 5, 'Q'},
                      WriteCase{"backspace_stops_at_column_1", 1, 5, "\b\b", 1, 5, 1, 5, ' '},
                      WriteCase{"backspace_never_climbs", 1, 6, "\b", 1, 6, 80, 5, ' '},
                      WriteCase{"carriage_return", 9, 5, "\r", 1, 5, 5, 5, 'Q'},
                      WriteCase{"line_feed_keeps_column", 9, 5, "\n", 9, 6, 5, 5, 'Q'},
                      WriteCase{"wraps_after_column_80", 79, 3, "xyz", 2, 4, 1, 4, 'z'},
                      WriteCase{"bell_changes_no_cell", 7, 5, "\a", 7, 5, 7, 5, ' '},
                      WriteCase{"scrolls_below_row_25", 80, 25, "x", 1, 25, 80, 24, 'x'},
                      WriteCase{"line_feed_at_row_25_scrolls", 5, 25, "\n", 5, 25, 5, 4, 'Q'}),
    [](const auto& p) { return std::string(p.param.name); });

// The new bottom row takes the attribute set after the text was written (0x1E), not the one the
// screen was cleared in.
TEST(ConsoleTest, ScrollBlanksTheNewRowInTheCurrentAttribute) {
  ScriptedDevice dev;
  Console con(dev);
  con.clear_screen();
  con.goto_xy(1, 25);
  con.write_text("last");
  con.set_text_attr(0x1E);
  con.write_text("\n");
  EXPECT_EQ(text_at(con.cells(), 1, 24, 4), "last");
  for (int x = 1; x <= 80; ++x) EXPECT_EQ(at(con.cells(), x, 25), (ScreenCell{' ', 0x1E}));
}

// The first present sends the whole screen, which is then discarded. BEL fills no cell, but it
// goes out as the only byte of the next present.
TEST(ConsoleTest, BellGoesOutWithTheNextUpdate) {
  ScriptedDevice dev;
  Console con(dev);
  con.present();
  dev.output.clear();
  con.write_text("\a");
  con.present();
  EXPECT_EQ(dev.output, "\a");
}

// Coordinates outside 1–80 and 1–25 are ignored, not clamped: the cursor stays at (10,10).
TEST(ConsoleTest, GotoOutsideTheWindowDoesNothing) {
  ScriptedDevice dev;
  Console con(dev);
  con.goto_xy(10, 10);
  for (auto [x, y] : {std::pair{0, 5}, {81, 5}, {5, 0}, {5, 26}, {-1, -1}}) {
    con.goto_xy(x, y);
    EXPECT_EQ(con.where_x(), 10);
    EXPECT_EQ(con.where_y(), 10);
  }
}

// Example: 0x17 with k=2 becomes 0x12, so only the low nibble changes. k=26 on 0x10 gives 0x9A,
// that is 26 & 15 plus the blink bit. k ≤ 15 clears a blink bit already set (0x9F with 4 gives
// 0x14).
TEST(ConsoleTest, SetTextColorKeepsBackgroundAndSetsBlinkAbove15) {
  struct Case {
    TextAttribute before;
    int k;
    TextAttribute after;
  };
  for (const Case& c : {Case{0x07, 10, 0x0A}, Case{0x17, 2, 0x12}, Case{0x9F, 4, 0x14},
                        Case{0x10, 26, 0x9A}, Case{0x07, 16, 0x80}, Case{0x47, 0, 0x40}}) {
    ScriptedDevice dev;
    Console con(dev);
    con.set_text_attr(c.before);
    con.set_text_color(c.k);
    EXPECT_EQ(con.text_attr(), c.after) << "k=" << c.k;
  }
}

TEST(ConsoleTest, ClearScreenBlanksInTheCurrentAttributeAndHomesTheCursor) {
  ScriptedDevice dev;
  Console con(dev);
  con.write_text("junk");
  con.set_text_attr(0x2A);
  con.goto_xy(40, 12);
  con.clear_screen();
  EXPECT_EQ(con.cells(), test::blank_screen(0x2A));
  EXPECT_EQ(con.where_x(), 1);
  EXPECT_EQ(con.where_y(), 1);
}

// ---- the keyboard ----------------------------------------------------------

TEST(KeyboardTest, ExtendedKeysArriveAsZeroThenTheScanCode) {
  // The cursor-up sequence yields 0 and then 72. Its second half is already waiting, so
  // key_pressed is true between the two reads.
  ScriptedDevice dev;
  dev.type("\x1b[Aa");
  Console con(dev);
  EXPECT_EQ(con.read_key(), 0);
  EXPECT_TRUE(con.key_pressed());
  EXPECT_EQ(con.read_key(), 72);
  EXPECT_EQ(con.read_key(), 'a');
}

// key_pressed only looks; the key stays for read_key.
TEST(KeyboardTest, KeyPressedTakesNothing) {
  ScriptedDevice dev;
  dev.type("x");
  Console con(dev);
  EXPECT_TRUE(con.key_pressed());
  EXPECT_TRUE(con.key_pressed());
  EXPECT_EQ(con.read_key(), 'x');
}

// esc() sends an ESC that no sequence follows, which is read as the Esc key (27) and not as the
// start of a sequence.
TEST(KeyboardTest, EscAloneIsTheEscKey) {
  ScriptedDevice dev;
  dev.esc().type("z");
  Console con(dev);
  EXPECT_EQ(con.read_key(), 27);
  EXPECT_EQ(con.read_key(), 'z');
}

TEST(KeyboardTest, PollingLoopSleepsInsteadOfSpinning) {
  ScriptedDevice dev;
  dev.type("k", 5000);
  Console con(dev);
  int polls = 0;
  while (!con.key_pressed()) ++polls;
  EXPECT_EQ(con.read_key(), 'k');
  EXPECT_EQ(dev.now, 5000u);
  // One look that finds nothing, then one wait in the kernel.
  EXPECT_LE(polls, 2);
  EXPECT_LE(dev.waits_polling, 3);
}

// After a write, key_pressed answers at once without waiting. The clock stays at 0, and the key
// due at 1000 is never reached.
TEST(KeyboardTest, KeyPressedDoesNotBlockWhenSomethingHappenedBetweenLooks) {
  ScriptedDevice dev;
  dev.type("k", 1000);
  Console con(dev);
  for (int pass = 0; pass < 5; ++pass) {
    con.write_text(".");
    EXPECT_FALSE(con.key_pressed());
  }
  EXPECT_EQ(dev.now, 0u);
}

// Bytes that give no key (a character without a CP437 code, an unknown
// sequence, invalid UTF-8) are taken and forgotten; only a key counts.
TEST(KeyboardTest, KeyPressedIsTrueOnlyWhenADecodedKeyWaits) {
  // The euro sign, the unknown sequence and the stray bytes are consumed. key_pressed then waits
  // in the device until k arrives at 1000, within at most three looks.
  ScriptedDevice dev;
  dev.type("\xe2\x82\xac\x1b[99~\xff\xfe").type("k", 1000);
  Console con(dev);
  int looks = 0;
  while (looks < 50 && !con.key_pressed()) ++looks;
  EXPECT_EQ(dev.now, 1000u);
  EXPECT_LE(looks, 3) << "looked without blocking";
  EXPECT_EQ(con.read_key(), 'k');
}

TEST(KeyboardTest, KeyPressedSeesAnEscAloneOnceItsTimeIsUp) {
  ScriptedDevice dev;
  dev.type("\x1b").type("z", 1000);
  Console con(dev);
  int looks = 0;
  while (looks < 50 && !con.key_pressed()) ++looks;
  EXPECT_EQ(dev.now, ESC_ALONE_MS);
  EXPECT_EQ(con.read_key(), 27);
  EXPECT_EQ(con.read_key(), 'z');
}

// Byte 3 arriving at 300, during the 100 ms pauses between looks, ends the run like the break key:
// code 255 and ^C echoed. The 100-pass bound ends the loop should it never act.
TEST(KeyboardTest, TheByte3IsABreakWhileKeyPressedLooks) {
  ScriptedDevice dev;
  dev.type("\x03", 300);
  int passes = 0;
  const int code = run_console_program(dev, [&](Console& con) {
    while (passes < 100 && !con.key_pressed()) {
      ++passes;
      con.write_text(".");
      con.delay_ms(100);
    }
  });
  EXPECT_EQ(code, 255);
  EXPECT_NE(dev.output.find("^C"), std::string::npos);
}

// The key that ends a wait is never taken; at the end it is handed back for
// whatever reads the terminal next, without the bytes that gave no key.
TEST(KeyboardTest, AKeyNeverTakenIsHandedBackAtTheEnd) {
  // The cursor-up key ends the wait but is never read. Only its bytes are handed back, not those
  // of the junk consumed before it.
  ScriptedDevice dev;
  dev.type("\xe2\x82\xac\x1b[99~").type("\x1b[A", 500);
  const int code = run_console_program(dev, [](Console& con) {
    while (!con.key_pressed()) con.delay_ms(100);
    con.end_program(0);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(dev.given_back, "\x1b[A");
}

// ---- line entry --------------------------------------------------------------

struct LineCase {
  const char* name;
  std::string keys;
  std::string line;
};

class ReadLineTest : public ::testing::TestWithParam<LineCase> {};

// Reading "hello" first gives the retype keys (^D, ^F) a previous line to copy from.
TEST_P(ReadLineTest, EditsTheLine) {
  ScriptedDevice dev;
  // Previous line for the retype keys.
  dev.type("hello\r").type(GetParam().keys);
  Console con(dev);
  con.clear_screen();
  ASSERT_EQ(con.read_line(), "hello");
  con.goto_xy(10, 5);
  EXPECT_EQ(con.read_line(), GetParam().line);
  // What is on screen is the line (and blanks where erased).
  const std::string& line = GetParam().line;
  EXPECT_EQ(text_at(con.cells(), 10, 5, line.size()), line);
  // The cell after the line is blank, so erased characters were also cleared from the screen.
  EXPECT_EQ(at(con.cells(), 10 + static_cast<int>(line.size()), 5).ch, ' ');
  // Enter leaves the cursor at column 1 of the next row.
  EXPECT_EQ(con.where_x(), 1);
  EXPECT_EQ(con.where_y(), 6);
}

// Examples: two ^D copy "he" from the previous "hello", then p gives "hep". After "he", ^F copies
// the rest, "llo". The arrows add the scan codes 72, 80, 75 and 77 as the characters H, P, K and
// M. UTF-8 é becomes one byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadLineTest,
    ::testing::Values(LineCase{"plain", "abc\r", "abc"}, LineCase{"empty", "\r", ""},
                      LineCase{"blanks_kept", "  a b  \r", "  a b  "},
                      LineCase{"backspace",
                               "abx\x7f"
                               "c\r",
                               "abc"},
                      LineCase{"ctrl_s_erases_one",
                               "abx\x13"
                               "c\r",
                               "abc"},
                      LineCase{"erase_past_start_is_harmless", "a\b\b\bz\r", "z"},
                      LineCase{"ctrl_a_erases_all", "xyz\x01q\r", "q"},
                      LineCase{"ctrl_d_retypes_one", "\x04\x04p\r", "hep"},
                      LineCase{"ctrl_f_retypes_the_rest", "he\x06!\r", "hello!"},
                      LineCase{"arrow_adds_its_scan_code", "a\x1b[A\x1b[B\x1b[D\x1b[C\r", "aHPKM"},
                      LineCase{"other_control_codes_ignored", "a\tb\x02\r", "ab"},
                      LineCase{"cp437_from_utf8", "caf\xc3\xa9\r", "caf\x82"},
                      LineCase{"lf_alone_is_enter", "ok\n", "ok"}),
    [](const auto& p) { return std::string(p.param.name); });

// Esc clears the three typed cells as well; only d remains at (3,3).
TEST(ReadLineTest, EscErasesTheWholeLine) {
  ScriptedDevice dev;
  dev.type("abc").esc().type("d\r");
  Console con(dev);
  con.clear_screen();
  con.goto_xy(3, 3);
  EXPECT_EQ(con.read_line(), "d");
  EXPECT_EQ(text_at(con.cells(), 3, 3, 4), "d   ");
}

// CR and LF sent together are one Enter, but an LF a second after a CR is an Enter of its own and
// gives an empty line.
TEST(ReadLineTest, CtrlJASecondAfterEnterIsAnEnterOfItsOwn) {
  ScriptedDevice dev;
  dev.type("ab\r").type("\n", 1000).type("cd\r\n").type("e\r");
  Console con(dev);
  EXPECT_EQ(con.read_line(), "ab");
  EXPECT_EQ(con.read_line(), "");
  EXPECT_EQ(con.read_line(), "cd");
  EXPECT_EQ(con.read_line(), "e");
}

// Of 130 typed characters only the first 126 are kept; the rest are dropped until Enter.
TEST(ReadLineTest, TakesAt126Characters) {
  ScriptedDevice dev;
  dev.type(std::string(130, 'x') + "\r");
  Console con(dev);
  con.clear_screen();
  EXPECT_EQ(con.read_line(), std::string(126, 'x'));
}

// From column 75, six y fill row 4 and four wrap to row 5. Two backspaces clear the last two on
// row 5, leaving 8.
TEST(ReadLineTest, LongLineWrapsAndBackspaceFollowsItBack) {
  ScriptedDevice dev;
  dev.type(std::string(10, 'y') + "\x7f\x7f\r");
  Console con(dev);
  con.clear_screen();
  con.goto_xy(75, 4);
  EXPECT_EQ(con.read_line(), std::string(8, 'y'));
  EXPECT_EQ(text_at(con.cells(), 75, 4, 6), "yyyyyy");
  EXPECT_EQ(text_at(con.cells(), 1, 5, 4), "yy  ");
}

TEST(ReadLineTest, EchoesInTheCurrentColour) {
  ScriptedDevice dev;
  dev.type("a\r");
  Console con(dev);
  con.clear_screen();
  con.set_text_color(10);
  con.read_line();
  EXPECT_EQ(at(con.cells(), 1, 1), (ScreenCell{'a', 0x0A}));
}

// ---- answer files ------------------------------------------------------------

TEST(AnswerFileTest, BuffersUpTo128BytesThenWrites) {
  // 127 bytes stay in the buffer; the 128th fills it and the full buffer is written. write_number
  // writes the number as decimal text, end_line adds CR LF, and close writes the rest and sets
  // handle to -1.
  ScriptedDevice dev;
  Console con(dev);
  AnswerFile f;
  con.files().assign(f, "T.APP");
  con.files().create(f);
  ASSERT_EQ(con.io_result(), 0);
  con.files().write_text(f, std::string(127, 'a'));
  EXPECT_EQ(dev.files["T.APP"], "");
  con.files().write_text(f, "b");
  EXPECT_EQ(dev.files["T.APP"].size(), 128u);
  con.files().write_number(f, -25536);
  con.files().end_line(f);
  con.files().close(f);
  EXPECT_EQ(con.io_result(), 0);
  EXPECT_EQ(dev.files["T.APP"], std::string(127, 'a') + "b-25536\r\n");
  EXPECT_EQ(f.handle, -1);
}

// create empties an existing file even if nothing is written.
TEST(AnswerFileTest, CreateReplacesTheFile) {
  ScriptedDevice dev;
  dev.files["T.APP"] = "old answers\r\n";
  Console con(dev);
  AnswerFile f;
  con.files().assign(f, "T.APP");
  con.files().create(f);
  con.files().close(f);
  EXPECT_EQ(dev.files["T.APP"], "");
}

// The first device write of the full 128-byte buffer lands 10 bytes short (118), setting io_result
// to 101. After that, neither the later write nor close reaches the device, so there is still only
// one device write.
TEST(AnswerFileTest, FailedOperationsSetTheResultAndLaterOnesDoNothing) {
  ScriptedDevice dev;
  dev.fail_write_at = 0;
  dev.fail_write_short_by = 10;
  Console con(dev);
  AnswerFile f;
  con.files().assign(f, "T.APP");
  con.files().create(f);
  con.files().write_text(f, std::string(200, 'z'));
  EXPECT_EQ(con.io_result(), 101);
  EXPECT_EQ(dev.files["T.APP"].size(), 118u);
  con.files().write_text(f, "more");
  con.files().close(f);
  EXPECT_EQ(dev.files["T.APP"].size(), 118u);
  EXPECT_EQ(dev.file_writes, 1);
}

// ---- ends ----------------------------------------------------------------------

int run(ScriptedDevice& dev, const std::function<void(Console&)>& body) {
  return run_console_program(dev, body);
}

// A create result of 5 makes check_io end the run with code 5 and the runtime-error line.
// ADD_FAILURE shows that check_io did not return.
TEST(EndTest, CheckIoStopsWithTheRuntimeErrorLine) {
  ScriptedDevice dev;
  dev.create_result["T.APP"] = 5;
  AnswerFile f;
  const int code = run(dev, [&](Console& con) {
    con.files().assign(f, "T.APP");
    con.files().create(f);
    con.check_io();
    ADD_FAILURE() << "went on after a failed create";
  });
  EXPECT_EQ(code, 5);
  EXPECT_TRUE(std::regex_search(dev.output,
                                std::regex("Runtime error 005 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n$")))
      << dev.output;
  // The message comes after the terminal was put back.
  EXPECT_NE(dev.output.rfind(dev.released_with), std::string::npos);
  EXPECT_LT(dev.output.rfind(dev.released_with), dev.output.find("Runtime error"));
}

// The "SSSS:OOOO" of a run's runtime-error line.
std::string place_in(const std::string& output) {
  std::smatch m;
  if (!std::regex_search(output, m,
                         std::regex("Runtime error \\d{3} at ([0-9A-F]{4}:[0-9A-F]{4})\\.")))
    return "none";
  return m[1];
}

// site 0 stops at the first check_io and site 1 at the second. Each call site gives the same place
// in every run, the two sites give different places, and the offset is never 0000.
TEST(EndTest, EachCallSiteHasItsOwnPlaceInEveryRun) {
  auto place = [](int site) {
    ScriptedDevice dev;
    dev.create_result["T.APP"] = 5;
    AnswerFile f;
    run(dev, [site, &f](Console& con) {
      con.files().assign(f, "T.APP");
      con.files().create(f);
      if (site == 0) con.check_io();
      con.check_io();
    });
    return place_in(dev.output);
  };
  EXPECT_EQ(place(0), place(0));
  EXPECT_EQ(place(1), place(1));
  EXPECT_NE(place(0), place(1));
  EXPECT_NE(place(0).substr(5), "0000");
}

// The offset is the call site's line in four hex digits. The segment depends only on the file's
// base name, whatever directory prefix or separator the path has.
TEST(EndTest, ThePlaceIsTheFileAndLineOfTheCallSite) {
  const std::source_location here = std::source_location::current();
  char offset[8];
  std::snprintf(offset, sizeof offset, "%04X", here.line());
  const std::string line = runtime_error_line(106, here);
  EXPECT_EQ(place_in(line).substr(5), offset);
  // Wherever the tree was built from, the same file gives the same segment,
  // and other files other ones.
  char segment[8];
  std::snprintf(segment, sizeof segment, "%04X", call_site_segment("console_test.cpp"));
  EXPECT_EQ(place_in(line).substr(0, 4), segment);
  for (const char* path : {"/home/someone/vorla/tests/console/console_test.cpp",
                           "../../tests/console/console_test.cpp", "C:\\vorla\\console_test.cpp"})
    EXPECT_EQ(call_site_segment(path), call_site_segment("console_test.cpp")) << path;
  EXPECT_NE(call_site_segment("form.cpp"), call_site_segment("menu.cpp"));
  EXPECT_NE(call_site_segment("form.cpp"), call_site_segment("effects.cpp"));
}

// After "ab" comes a break: exactly two keys are read, ^C is written at the cursor (3,7), and the
// cursor moves to the start of the next row; "cd" is never read.
TEST(EndTest, BreakWritesCaretCAndEndsWith255) {
  ScriptedDevice dev;
  dev.type("ab").press_break().type("cd");
  int keys = 0;
  const int code = run(dev, [&](Console& con) {
    con.clear_screen();
    con.goto_xy(3, 7);
    for (;;) {
      con.read_key();
      ++keys;
    }
  });
  EXPECT_EQ(code, 255);
  EXPECT_EQ(keys, 2);
  EXPECT_EQ(text_at(dev.last.cells, 3, 7, 2), "^C");
  EXPECT_EQ(dev.last.x, 1);
  EXPECT_EQ(dev.last.y, 8);
}

// A break arriving at 100 does not shorten the 500 ms pause; it acts at the next write, before
// that write happens.
TEST(EndTest, BreakActsAtTheNextWriteAfterAPause) {
  ScriptedDevice dev;
  dev.press_break(100);
  int writes = 0;
  const int code = run(dev, [&](Console& con) {
    con.delay_ms(500);
    EXPECT_EQ(dev.now, 500u);
    con.write_text("x");
    ++writes;
  });
  EXPECT_EQ(code, 255);
  EXPECT_EQ(writes, 0);
}

// A signal, unlike a break, cuts the pause short at 300 ms.
TEST(EndTest, SignalsEndWith128PlusTheirNumber) {
  for (int sig : {SIGNAL_HANG_UP, SIGNAL_TERMINATE}) {
    ScriptedDevice dev;
    dev.signal(sig, 300);
    const int code = run(dev, [](Console& con) { con.delay_ms(10000); });
    EXPECT_EQ(code, 128 + sig);
    EXPECT_EQ(dev.now, 300u) << "a signal ends a pause at once";
  }
}

// With no input left at all, read_key ends the run with 255 and no ^C is echoed.
TEST(EndTest, EndOfInputEndsWith255WithoutCaretC) {
  ScriptedDevice dev;
  const int code = run(dev, [](Console& con) {
    con.clear_screen();
    con.read_key();
  });
  EXPECT_EQ(code, 255);
  EXPECT_EQ(dev.output.find("^C"), std::string::npos);
}

// After a hang-up, the terminal is released with no restoring bytes written.
TEST(EndTest, HangUpWritesNothingMore) {
  ScriptedDevice dev;
  dev.hang_up(50);
  const int code = run(dev, [](Console& con) {
    con.clear_screen();
    con.read_key();
  });
  EXPECT_EQ(code, 128 + SIGNAL_HANG_UP);
  EXPECT_TRUE(dev.released);
  EXPECT_TRUE(dev.released_with.empty());
}

// The complete buffered line reaches the file even though the run ends by a break and the file is
// never closed.
TEST(EndTest, EveryEndWritesOutTheBufferedLines) {
  ScriptedDevice dev;
  dev.press_break();
  AnswerFile f;
  run(dev, [&](Console& con) {
    con.files().assign(f, "T.APP");
    con.files().create(f);
    con.files().write_text(f, "NAME -\xFEJo");
    con.files().end_line(f);
    con.read_key();
  });
  EXPECT_EQ(dev.files["T.APP"], "NAME -\xFEJo\r\n");
}

TEST(EndTest, AFailedWriteLeavesWholeLinesEvenWhenALineEndWasSplit) {
  // The first write ends between the CR and the LF of a line; the second
  // fails. What is kept must still end in CR LF.
  ScriptedDevice dev;
  // The second device write fails, since in the earlier test index 0 was the first write.
  dev.fail_write_at = 1;
  dev.fail_write_result = 101;
  AnswerFile f;
  const int code = run(dev, [&](Console& con) {
    con.files().assign(f, "T.APP");
    con.files().create(f);
    con.files().write_text(f, std::string(127, 'a'));
    con.files().end_line(f);
    con.files().write_text(f, std::string(200, 'b'));
    con.files().end_line(f);
    con.check_io();
  });
  EXPECT_EQ(code, 101);
  EXPECT_EQ(dev.files["T.APP"], std::string(127, 'a') + "\r\n");
}

// The last write-out at an end fails: its runtime-error line is written
// where the terminal is still there; a break ends with its number.
TEST(EndTest, AFailedLastWriteOutIsTold) {
  enum class How { Break, Signal, HangUp };
  struct Case {
    const char* name;
    How how;
    int sig;
    int code;
  };
  const Case cases[] = {
      {"break", How::Break, 0, 101},
      {"SIGTERM", How::Signal, SIGNAL_TERMINATE, 128 + SIGNAL_TERMINATE},
      {"SIGHUP", How::Signal, SIGNAL_HANG_UP, 128 + SIGNAL_HANG_UP},
      {"hang-up", How::HangUp, 0, 128 + SIGNAL_HANG_UP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDevice dev;
    dev.fail_write_at = 0;
    dev.fail_write_result = 101;
    switch (c.how) {
      case How::Break:
        dev.press_break(10);
        break;
      case How::Signal:
        dev.signal(c.sig, 10);
        break;
      case How::HangUp:
        dev.hang_up(10);
        break;
    }
    AnswerFile f;
    const int code = run(dev, [&](Console& con) {
      con.files().assign(f, "T.APP");
      con.files().create(f);
      con.files().write_text(f, "NAME -\xFEJo");
      con.files().end_line(f);
      con.check_io();
      con.read_key();
    });
    EXPECT_EQ(code, c.code);
    // Its place is the console's own, the same in every build.
    char place[16];
    std::snprintf(place, sizeof place, "%04X:0151", call_site_segment("console.cpp"));
    const std::regex told(std::string("Runtime error 101 at ") + place + "\\.\r\n$");
    if (c.how == How::HangUp) {
      EXPECT_EQ(dev.output.find("Runtime error"), std::string::npos) << "written to a line gone";
    } else {
      EXPECT_TRUE(std::regex_search(dev.output, told)) << dev.output;
    }
  }
}

// What a crash could still write out: always the whole lines in the buffer,
// nothing once they are on disk or the file is closed.
TEST(AnswerFileTest, TheWholeBufferedLinesAreKeptForACrash) {
  // Worked numbers: the two lines take 11 + 13 = 24 bytes. Of the 120 x, 104 fill the buffer and
  // it is written, so 16 x and CR LF stay kept.
  ScriptedDevice dev;
  Console con(dev);
  AnswerFile f;
  con.files().assign(f, "T.APP");
  con.files().create(f);
  EXPECT_EQ(dev.kept_for_crash, "");
  con.files().write_text(f, "NAME -\xFEJo");
  con.files().end_line(f);
  con.files().write_text(f, "HANDLE -\xFEHa");  // half a line is never written out alone
  EXPECT_EQ(dev.kept_for_crash, "NAME -\xFEJo\r\n");
  con.files().end_line(f);
  EXPECT_EQ(dev.kept_for_crash, "NAME -\xFEJo\r\nHANDLE -\xFEHa\r\n");
  con.files().write_text(f, std::string(120, 'x'));  // the buffer fills and goes to disk
  con.files().end_line(f);
  EXPECT_EQ(dev.kept_for_crash, std::string(120 - (128 - 24), 'x') + "\r\n");
  con.files().close(f);
  EXPECT_EQ(dev.kept_for_crash, "");
  EXPECT_EQ(con.io_result(), 0);
}

// From the cursor at (76,18), a CR LF follows the restoring bytes so that the shell prompt starts
// at column 1.
TEST(EndTest, ShellPromptGetsALineOfItsOwn) {
  ScriptedDevice dev;
  run(dev, [](Console& con) {
    con.goto_xy(76, 18);
    con.end_program(0);
  });
  const std::string tail = dev.released_with + "\r\n";
  EXPECT_EQ(dev.output.substr(dev.output.size() - tail.size()), tail);
}

// An exception escaping the body ends the run with code 217 and its runtime-error line.
TEST(EndTest, UnexpectedExceptionIsARuntimeError) {
  ScriptedDevice dev;
  const int code = run(dev, [](Console&) { throw std::runtime_error("boom"); });
  EXPECT_EQ(code, 217);
  EXPECT_NE(dev.output.find("Runtime error 217"), std::string::npos);
}

// Neither a second present with no changes nor key_pressed sends any bytes.
TEST(PresentTest, NothingChangedSendsNothing) {
  ScriptedDevice dev;
  dev.type("k", 1000);
  Console con(dev);
  con.write_text("hello");
  con.present();
  const size_t before = dev.output.size();
  con.present();
  con.key_pressed();
  EXPECT_EQ(dev.output.size(), before);
}

// The resize arriving at 10 ms makes the next read_key repaint the whole screen, not only changed
// cells.
TEST(PresentTest, ResizeRepaintsEverything) {
  ScriptedDevice dev;
  dev.resize({100, 40}, 10).type("k", 10);
  Console con(dev);
  con.write_text("hello");
  con.present();
  const size_t before = dev.output.size();
  con.read_key();
  // The whole screen went out again, "hello" included.
  EXPECT_NE(dev.output.find("hello", before), std::string::npos);
}

}  // namespace
}  // namespace vorla
