/*
 * Runs the whole program on a ScriptedDevice: keys are queued, run_program runs until they run
 * out, and each test then checks the device's files, the last screen and cursor, and the bells
 * sent. Enter on the menu opens the writer/supplier form, and each DOWN moves one entry on, to the
 * courier and then the site form. Every answer becomes one line of label, SQ byte, answer and CR
 * LF in that form's own file. Number fields refuse non-numbers with one bell and ask again in
 * place, and Break or a failed create, write or close keeps the lines before it.
 */
#include "forms/form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <ostream>

#include "images/images.h"
#include "support/screen_helpers.h"
#include "support/scripted_device.h"

namespace vorla {
namespace {

using test::at;
using test::text_at;

// The byte that every expected file line puts between its label and its answer; the tests only
// compare it.
const std::string SQ = "\xFE";
// The cursor-down escape sequence: each one moves the menu highlight one entry on, so DOWN then
// Enter opens the courier form and two DOWNs open the site form.
const std::string DOWN = "\x1b[B";

// Runs the program with the keys; returns the exit code.
int run_with(ScriptedDevice& dev, const std::string& keys) {
  // All keys are queued before the run starts; when they run out while the program waits for more,
  // the run ends with 255.
  dev.type(keys);
  return run_program(dev);
}

TEST(FormTest, WriterFormGoldenFile) {
  ScriptedDevice dev;
  // Trace: Enter opens the writer form, the name is left empty, the handle keeps its blanks, 007
  // goes to the number field, the location mixes letters with the four arrow keys, é arrives as
  // two UTF-8 bytes, 100 g's go past the row end, and board reference 2 is left empty.
  const std::string keys = std::string("\r")  // the writer/supplier form
                           + "\r"             // an empty name
                           + "  Zed  \r"      // blanks kept
                           + "007\r" + "(555)555-0100\r" + "Up\x1b[Ahere\x1b[B\x1b[D\x1b[C\r" +
                           "caf\xc3\xa9\r" + std::string(100, 'g') + "\r" + "Board One\r" + "\r" +
                           "Board Three\r" + "3 texts\r";
  // With every field answered the form returns to the menu, and the keys then run out there.
  EXPECT_EQ(run_with(dev, keys), 255);
  // Name and handle get one extra leading blank, and 007 is written as 7. Each arrow in the
  // location adds its scan-code letter (Up H, Down P, Left K, Right M), giving UpHherePKM, and the
  // UTF-8 é becomes the single byte 0x82.
  const std::string expected =
      "NAME -" + SQ + " \r\n" + "HANDLE -" + SQ + "   Zed  \r\n" + "AGE -" + SQ + "7\r\n" +
      "VOICE -" + SQ + "(555)555-0100\r\n" + "LOCATION -" + SQ + "UpHherePKM\r\n" + "COMPUTER -" +
      SQ + "caf\x82\r\n" + "AFFILS -" + SQ + std::string(100, 'g') + "\r\n" + "BOARD REF 1 -" + SQ +
      "Board One\r\n" + "BOARD REF 2 -" + SQ + "\r\n" + "BOARD REF 3 -" + SQ + "Board Three\r\n" +
      "CONTRIBUTE -" + SQ + "3 texts\r\n";
  EXPECT_EQ(dev.files["VORLA-W.APP"], expected);
  EXPECT_EQ(dev.files.size(), 1u);
  // Back in the menu, cleared, with the first entry highlighted.
  EXPECT_EQ(at(dev.last.cells, 19, 16).attr, 0x0A);
  EXPECT_EQ(at(dev.last.cells, 1, 1).ch, ' ');
  EXPECT_EQ(dev.last.x, 80);
  EXPECT_EQ(dev.last.y, 24);
}

TEST(FormTest, CourierFormGoldenFile) {
  ScriptedDevice dev;
  // Courier answers are written exactly as typed, with no added blank, under the courier's own
  // labels and in its lower-case .app file.
  const std::string keys = DOWN + "\r" + "Ann Example\r" + "Courier\r" + "19\r" + "555-0123\r" +
                           "Somewhere\r" + "2\r" + "USR 14.4\r" + "Y\r" + "Ref A\r" + "Ref B\r" +
                           "N\r";
  EXPECT_EQ(run_with(dev, keys), 255);
  EXPECT_EQ(dev.files["VORLA-C.app"],
            "NAME -" + SQ + "Ann Example\r\nHANDLE -" + SQ + "Courier\r\nAGE -" + SQ +
                "19\r\nVOICE -" + SQ + "555-0123\r\nLOCATION -" + SQ + "Somewhere\r\nDATA LINES -" +
                SQ + "2\r\nMODEM -" + SQ + "USR 14.4\r\nCall LD -" + SQ +
                "Y\r\nUSER REFERANCE 1 -" + SQ + "Ref A\r\nUSER REFERANCE 2 -" + SQ +
                "Ref B\r\nPHREAK -" + SQ + "N\r\n");
}

TEST(FormTest, SiteFormGoldenFileAndSecondPage) {
  ScriptedDevice dev;
  std::string keys = DOWN + DOWN + "\r";
  const char* answers[] = {"Sy Sop", "Sysop", "30",   "555-0199",  "Town", "PC",  "None",
                           "R1",     "R2",    "R3",   "The Board", "4",    "900", "V.32",
                           "250",    "-5",    "Soft", "Y",         "N",    "Y",   "N",
                           "Nets",   "c1",    "c2",   "c3"};
  // Each answer is followed by Enter; the first eleven fill page one and the rest fill page two.
  for (const char* a : answers) keys += std::string(a) + "\r";
  EXPECT_EQ(run_with(dev, keys), 255);
  const char* labels[] = {"NAME -",
                          "HANDLE -",
                          "AGE -",
                          "VOICE -",
                          "LOCATION -",
                          "COMPUTER -",
                          "AFFILIATIONS -",
                          "BOARD REFERANCE 1 -",
                          "BOARD REFERANCE 2 -",
                          "BOARD REFERANCE 3 -",
                          "BOARD NAME -",
                          "NODES -",
                          "MEGS -",
                          "MODEM -",
                          "# USERS -",
                          "% LD -",
                          "SOFTWARE -",
                          "WAREZ -",
                          "HP -",
                          "CONSOLE -",
                          "PD -",
                          "NETWORKS -",
                          "BOARD COMMENT 1 -",
                          "BOARD COMMENT 2 -",
                          "BOARD COMMENT 3 -"};
  std::string expected;
  // Label i pairs with answer i, giving 25 lines in the order asked, across both pages.
  for (size_t i = 0; i < 25; ++i) expected += std::string(labels[i]) + SQ + answers[i] + "\r\n";
  EXPECT_EQ(dev.files["Vorla-D.APP"], expected);
}

TEST(FormTest, SecondPageIsPaintedOverTheFirstWithoutClearing) {
  ScriptedDevice dev;
  std::string keys = DOWN + DOWN + "\r";
  // A long first answer reaches columns 79 and 80 and the next row.
  keys += std::string(70, 'L') + "\r";
  // Fields 2 to 11 finish page one; the third, the age, gets a digit and the others get a letter.
  for (int i = 2; i <= 11; ++i) keys += (i == 3 ? "1" : "a") + std::string("\r");
  run_with(dev, keys);  // ends waiting at field 12
  TextScreen page2 = dev.last.cells;
  TextScreen expected = page2;
  // Painting page two onto a copy changes nothing only if every cell the image draws is already on
  // screen; cells the image leaves alone keep what page one put there.
  paint_image(expected, SITE_FORM_SCREEN_2);
  EXPECT_EQ(test::screen_diff(page2, expected), "") << "rows 3-25 are the second page";
  // The name typed on page one ran from column 20 of row 13 to column 80, and these two end cells,
  // which page two does not paint over, still show it.
  EXPECT_EQ(at(page2, 79, 13).ch, 'L');
  EXPECT_EQ(at(page2, 80, 13).ch, 'L');
  EXPECT_EQ(at(page2, 78, 3).ch, ' ');
  EXPECT_EQ(dev.last.x, 21);
  EXPECT_EQ(dev.last.y, 13);
}

TEST(FormTest, FirstFieldWaitsOnTheFormWithTheFileCreated) {
  struct Case {
    std::string keys;
    const CrunchedImage* image;
    const char* file;
  };
  // Each form's first field waits at column 20 of row 13, and each form opens its own file as it
  // appears.
  for (const Case& c : {Case{"\r", &WRITER_FORM_SCREEN, "VORLA-W.APP"},
                        Case{DOWN + "\r", &COURIER_FORM_SCREEN, "VORLA-C.app"},
                        Case{DOWN + DOWN + "\r", &SITE_FORM_SCREEN_1, "Vorla-D.APP"}}) {
    ScriptedDevice dev;
    run_with(dev, c.keys + "abc");
    // Forms are drawn on a screen cleared to attribute 0x0A, and typed characters are echoed with
    // that attribute at columns 20 to 22.
    TextScreen expected = test::blank_screen(0x0A);
    paint_image(expected, *c.image);
    for (int i = 0; i < 3; ++i)
      expected[cell_index(20 + i, 13)] = {static_cast<uint8_t>("abc"[i]), 0x0A};
    EXPECT_EQ(test::screen_diff(dev.last.cells, expected), "") << c.file;
    EXPECT_EQ(dev.last.x, 23);
    EXPECT_EQ(dev.last.y, 13);
    EXPECT_EQ(dev.files.count(c.file), 1u) << "created, empty, before the first answer";
    EXPECT_EQ(dev.files[c.file], "");
  }
}

TEST(FormTest, LongAnswerWrapsOnScreenAndIsWrittenWhole) {
  ScriptedDevice dev;
  const std::string name(70, 'n');
  run_with(dev, "\r" + name + "\r");
  // Row 13 holds columns 20 to 80, which is 61 cells, so the 70-character name wraps and its last
  // 9 characters land at columns 1 to 9 of row 14.
  EXPECT_EQ(text_at(dev.last.cells, 20, 13, 61), std::string(61, 'n'));
  EXPECT_EQ(text_at(dev.last.cells, 1, 14, 9), std::string(9, 'n'));
  EXPECT_EQ(dev.files["VORLA-W.APP"], "NAME -" + SQ + " " + name + "\r\n");
}

// The writer/supplier form answered up to its age field, which waits.
const std::string TO_AGE = "\rn\rh\r";
// The writer's name and handle lines for the answers n and h, each with its leading blank.
const std::string LINES_BEFORE_AGE = "NAME -" + SQ + " n\r\nHANDLE -" + SQ + " h\r\n";

// Counts the BEL bytes in everything sent to the terminal; a refused number rings once.
size_t bells(const ScriptedDevice& dev) {
  return static_cast<size_t>(std::count(dev.output.begin(), dev.output.end(), '\a'));
}

struct AgeCase {
  std::string typed;  // without the Enter
  std::string written;
};

void PrintTo(const AgeCase& c, std::ostream* os) { *os << '"' << c.typed << '"'; }

class NumberFieldTest : public ::testing::TestWithParam<AgeCase> {};

// The age field takes an optional sign and either decimal or $-prefixed hex, reads only the first
// word, and writes the value in plain decimal; the cursor then moves on to the voice field at
// (14,16) without a bell.
TEST_P(NumberFieldTest, AcceptedEntryIsWrittenInPlainDecimal) {
  ScriptedDevice dev;
  run_with(dev, TO_AGE + GetParam().typed + "\r");
  EXPECT_EQ(dev.files["VORLA-W.APP"],
            LINES_BEFORE_AGE + "AGE -" + SQ + GetParam().written + "\r\n");
  EXPECT_EQ(bells(dev), 0u);
  EXPECT_EQ(dev.last.x, 14) << "on to the voice number";
  EXPECT_EQ(dev.last.y, 16);
}

// $1F is 1×16+15 = 31 and -$8000 is -32768; both ends, -32768 and 32767, are accepted, as are
// leading blanks and a word after the number.
INSTANTIATE_TEST_SUITE_P(Cases, NumberFieldTest,
                         ::testing::Values(AgeCase{"007", "7"}, AgeCase{"+7", "7"},
                                           AgeCase{"$1F", "31"}, AgeCase{"-5", "-5"},
                                           AgeCase{"12 years", "12"}, AgeCase{"   21", "21"},
                                           AgeCase{"-32768", "-32768"}, AgeCase{"32767", "32767"},
                                           AgeCase{"-$8000", "-32768"}, AgeCase{"$7FFF", "32767"}));

struct RefusedCase {
  const char* name;
  std::string typed;  // without the Enter
};

// Names the case in messages; the generator below also uses that name as the test's suffix.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedNumberTest : public ::testing::TestWithParam<RefusedCase> {};

// A refused entry vanishes, the bell rings once, nothing is written, and the
// field waits where the form drew it; the next entry that is a number is the
// one written.
TEST_P(RefusedNumberTest, RingsAndAsksAgainInPlace) {
  // A run that stops at the age field gives the screen and cursor that a refused entry must return
  // to: column 9, row 15.
  ScriptedDevice before;
  run_with(before, TO_AGE);
  ASSERT_EQ(before.last.x, 9);
  ASSERT_EQ(before.last.y, 15);

  ScriptedDevice dev;
  run_with(dev, TO_AGE + GetParam().typed + "\r");
  EXPECT_EQ(test::screen_diff(dev.last.cells, before.last.cells), "");
  EXPECT_EQ(dev.last.x, 9);
  EXPECT_EQ(dev.last.y, 15);
  EXPECT_EQ(bells(dev), 1u);
  EXPECT_EQ(dev.files["VORLA-W.APP"], LINES_BEFORE_AGE);

  ScriptedDevice again;
  // After a refusal the next valid entry, 42, is written and the form moves on; the bell count
  // stays at one.
  run_with(again, TO_AGE + GetParam().typed + "\r" + "42\r");
  EXPECT_EQ(again.files["VORLA-W.APP"], LINES_BEFORE_AGE + "AGE -" + SQ + "42\r\n");
  EXPECT_EQ(again.last.x, 14);
  EXPECT_EQ(again.last.y, 16);
  EXPECT_EQ(bells(again), 1u);
}

// 70000 parses, but it lies outside -32768 to 32767, as do -32769, $FFFF and 32768. Eleven nines
// exceed what a 32-bit value holds. A sign or $ without digits, an empty or blank line, and
// letters joined to digits (also after a backspace) are refused as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedNumberTest,
    ::testing::Values(RefusedCase{"words", "twelve"}, RefusedCase{"joined", "12abc"},
                      RefusedCase{"sign_alone", "-"}, RefusedCase{"dollar_alone", "$"},
                      RefusedCase{"eleven_digits", "99999999999"}, RefusedCase{"over", "70000"},
                      RefusedCase{"under", "-32769"}, RefusedCase{"hex_over", "$FFFF"},
                      RefusedCase{"just_over", "32768"}, RefusedCase{"empty", ""},
                      RefusedCase{"blanks", "    "},
                      // Over the rest of the row and onto the next one.
                      RefusedCase{"long", std::string(100, '9')}, RefusedCase{"edited", "12\x08x"}),
    [](const ::testing::TestParamInfo<RefusedCase>& p) { return std::string(p.param.name); });

// Each case stops at a number field and records its cursor position and the lines already in the
// file: the courier's data lines after five answers, and the site form's page-two fields after 11,
// 14 and 15 answers.
TEST(RefusedNumberTest, EveryNumberFieldAsksAgainAtItsOwnPlace) {
  // The courier form's data lines, and the site form's three on page 2.
  struct Case {
    std::string keys;
    int x;
    int y;
    const char* file;
    size_t lines;
  };
  std::string courier = DOWN + "\r";
  for (const char* a : {"a", "b", "19", "v", "l"}) courier += std::string(a) + "\r";
  std::string site = DOWN + DOWN + "\r";
  for (int i = 1; i <= 11; ++i) site += (i == 3 ? "30" : "x") + std::string("\r");
  // Answers 4, m and mo fill nodes, megs and modem to reach the user count; 250 then reaches the
  // long-distance field.
  std::string site_users = site + "4\rm\rmo\r";
  std::string site_ld = site_users + "250\r";
  for (const Case& c :
       {Case{courier, 37, 18, "VORLA-C.app", 5}, Case{site, 21, 13, "Vorla-D.APP", 11},
        Case{site_users, 21, 16, "Vorla-D.APP", 14}, Case{site_ld, 16, 17, "Vorla-D.APP", 15}}) {
    ScriptedDevice before;
    run_with(before, c.keys);
    ASSERT_EQ(before.last.x, c.x) << c.file << " " << c.lines;
    ASSERT_EQ(before.last.y, c.y);
    ScriptedDevice dev;
    // lots is refused and then the empty line is refused, so two bells ring and nothing is added
    // to the file.
    run_with(dev, c.keys + "lots\r\r");
    EXPECT_EQ(test::screen_diff(dev.last.cells, before.last.cells), "");
    EXPECT_EQ(dev.last.x, c.x);
    EXPECT_EQ(dev.last.y, c.y);
    EXPECT_EQ(bells(dev), 2u);
    EXPECT_EQ(dev.files[c.file], before.files[c.file]);
    EXPECT_EQ(
        static_cast<size_t>(std::count(dev.files[c.file].begin(), dev.files[c.file].end(), '\n')),
        c.lines);
  }
}

TEST(RefusedNumberTest, BreakWhileAskingAgainKeepsTheAnswersSoFar) {
  ScriptedDevice dev;
  // abc is refused at the age field, and 4 is typed but never entered before Break comes.
  dev.type(TO_AGE + "abc\r" + "4");
  dev.press_break(500);
  EXPECT_EQ(run_program(dev), 255);
  EXPECT_EQ(dev.files["VORLA-W.APP"], LINES_BEFORE_AGE);
}

// A whole form's answers pasted at once (the keys arrive together, read in
// bulk and shown once) give the file and the screen of the same keys typed
// one by one, a refused number and its bell included.
TEST(FormTest, AFormPastedWholeGivesWhatTypingItGives) {
  // old is refused at the age field with the only bell, and 42 years is accepted. The other
  // answers include cursor keys, backspace and DEL edits, and control characters, so both ways of
  // sending the keys must edit lines alike.
  const std::string keys = std::string("\r") + "Jo Example\r" + "jo\r" + "old\r" + "42 years\r" +
                           "555)555-0100\r" + "Here\x1b[A\bre\r" + "pc\x7f\x7fPC\r" + "none\r" +
                           "Board One\r" + "\x04\x06\r" + "\r" + "texts\r";
  ScriptedDevice pasted;
  pasted.type(keys, 500);
  EXPECT_EQ(run_program(pasted), 255);
  ScriptedDevice typed;
  for (char k : keys) typed.type(std::string(1, k), 20);  // within an escape sequence's time
  EXPECT_EQ(run_program(typed), 255);

  ASSERT_EQ(typed.files.count("VORLA-W.APP"), 1u);
  EXPECT_NE(typed.files["VORLA-W.APP"].find("CONTRIBUTE -" + SQ + "texts\r\n"), std::string::npos);
  EXPECT_EQ(pasted.files, typed.files);
  EXPECT_EQ(test::screen_diff(pasted.last.cells, typed.last.cells), "");
  EXPECT_EQ(bells(pasted), bells(typed));
  EXPECT_EQ(bells(typed), 1u);
}

TEST(FormFilesTest, ARunReplacesTheFileAndOtherFilesStayAlone) {
  ScriptedDevice dev;
  // Files left by an earlier run: the writer's file is replaced, and the courier's must stay as it
  // was.
  dev.files["VORLA-W.APP"] = "earlier run\r\n";
  dev.files["VORLA-C.app"] = "courier, untouched\r\n";
  run_with(dev, "\rnew\r");
  EXPECT_EQ(dev.files["VORLA-W.APP"], "NAME -" + SQ + " new\r\n");
  EXPECT_EQ(dev.files["VORLA-C.app"], "courier, untouched\r\n");
  EXPECT_EQ(dev.files.count("Vorla-D.APP"), 0u);
}

TEST(FormFilesTest, CreateRefusedStopsWithTheFormOnScreen) {
  ScriptedDevice dev;
  // Creating the courier file returns 5, which ends the run with exit code 5 and a runtime error
  // message showing 005.
  dev.create_result["VORLA-C.app"] = 5;
  EXPECT_EQ(run_with(dev, DOWN + "\rtyped ahead\r"), 5);
  EXPECT_NE(dev.output.find("Runtime error 005 at "), std::string::npos);
  TextScreen expected = test::blank_screen(0x0A);
  paint_image(expected, COURIER_FORM_SCREEN);
  EXPECT_EQ(test::screen_diff(dev.last.cells, expected), "");
  // The keys typed ahead are never echoed: the courier form shows bare, with the cursor on its
  // first field.
  EXPECT_EQ(dev.last.x, 20);
  EXPECT_EQ(dev.last.y, 13);
}

TEST(FormFilesTest, WriteAndCloseFailuresKeepTheLinesBefore) {
  struct Case {
    const char* name;
    int write_at;
    int write_result;
    long short_by;
    int close_at;
    int close_result;
    int code;
  };
  // Eleven lines of 30-odd bytes: the first buffer write comes at line 4.
  std::string keys = "\r";
  for (int i = 1; i <= 11; ++i)
    keys += (i == 3 ? std::string("33") : "answer number " + std::to_string(i)) + "\r";
  for (const Case& c :
       {Case{"disk_full", 0, 101, 0, -1, 0, 101}, Case{"short_write", 0, 0, 5, -1, 0, 101},
        Case{"io_error", 1, 160, 0, -1, 0, 160}, Case{"close_fails", -1, 0, 0, 0, 6, 6}}) {
    ScriptedDevice dev;
    dev.fail_write_at = c.write_at;
    dev.fail_write_result = c.write_result;
    dev.fail_write_short_by = c.short_by;
    dev.fail_close_at = c.close_at;
    dev.fail_close_result = c.close_result;
    EXPECT_EQ(run_with(dev, keys), c.code) << c.name;
    const std::string& file = dev.files["VORLA-W.APP"];
    // Every line answered before the failure is there, in order, and the
    // file ends on a whole line, also where a short write put part of one on
    // the disk itself.
    const std::string first_five = "NAME -" + SQ + " answer number 1\r\nHANDLE -" + SQ +
                                   " answer number 2\r\nAGE -" + SQ + "33\r\nVOICE -" + SQ +
                                   "answer number 4\r\nLOCATION -" + SQ + "answer number 5\r\n";
    EXPECT_EQ(file.substr(0, first_five.size()), first_five) << c.name;
    EXPECT_EQ(file.substr(file.size() - 2), "\r\n") << c.name;
  }
}

TEST(FormFilesTest, BreakInTheMiddleKeepsTheAnswersSoFar) {
  ScriptedDevice dev;
  // Three answers are entered, and half is typed into the voice field when Break comes.
  dev.type("\rJo\rJJ\r12\rhalf");
  dev.press_break(500);
  EXPECT_EQ(run_program(dev), 255);
  EXPECT_EQ(dev.files["VORLA-W.APP"],
            "NAME -" + SQ + " Jo\r\nHANDLE -" + SQ + " JJ\r\nAGE -" + SQ + "12\r\n");
}

TEST(FormTableTest, InputPositionsAreTheFirstDotOfEachArea) {
  struct Page {
    const CrunchedImage* image;
    std::span<const FormField> fields;
  };
  // The site table spans two images: its first 11 fields sit on page one and the rest on page two.
  const std::span<const FormField> site(SITE_FIELDS);
  for (const Page& p :
       {Page{&WRITER_FORM_SCREEN, WRITER_FIELDS}, Page{&COURIER_FORM_SCREEN, COURIER_FIELDS},
        Page{&SITE_FORM_SCREEN_1, site.first(11)}, Page{&SITE_FORM_SCREEN_2, site.subspan(11)}}) {
    TextScreen s = test::blank_screen();
    paint_image(s, *p.image);
    for (const FormField& f : p.fields) {
      if (f.x == 7) {
        // A numbered reference line: the answer goes on the blank after
        // "n." and one more blank.
        EXPECT_EQ(at(s, f.x, f.y).ch, ' ') << f.label;
        EXPECT_EQ(at(s, f.x - 1, f.y).ch, ' ') << f.label;
        EXPECT_EQ(at(s, f.x - 2, f.y).ch, '.') << f.label;
        const uint8_t number = at(s, f.x - 3, f.y).ch;
        EXPECT_TRUE(number >= '1' && number <= '9') << f.label;
        continue;
      }
      // Every other field starts on a dot with attribute 0x02, directly after [ or after [(.
      EXPECT_EQ(at(s, f.x, f.y).ch, '.') << f.label;
      EXPECT_EQ(at(s, f.x, f.y).attr, 0x02) << f.label;
      const uint8_t before = at(s, f.x - 1, f.y).ch;
      EXPECT_TRUE(before == '[' || (before == '(' && at(s, f.x - 2, f.y).ch == '[')) << f.label;
    }
  }
}

}  // namespace
}  // namespace vorla
