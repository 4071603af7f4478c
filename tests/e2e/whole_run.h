// A whole run of the program as a person makes it, for the tests that run
// the program built for another system through an emulator (wine, qemu):
// the menu, the writer form answered in full, the farewell and the end.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/e2e_helpers.h"
#include "e2e/vterm_harness.h"

namespace vorla::e2e {

// An answer to every question of the writer form, one of each kind.
inline constexpr Answer WRITER_ANSWERS[] = {
    {"", U"", ""},  // an empty answer: the label alone
    {"  Zed ", U"  Zed ", "  Zed "},
    {"007", U"007", "7"},  // a number, written in plain decimal
    {"(555)555-0100", U"(555)555-0100", "(555)555-0100"},
    {"Here\x1b[A", U"HereH", "HereH"},  // Up adds its scan code's letter
    {"caf\xC3\xA9", U"café", "caf\x82"},
    {"None yet", U"None yet", "None yet"},
    {"Board One", U"Board One", "Board One"},
    {"Board Two", U"Board Two", "Board Two"},
    {"Board Three", U"Board Three", "Board Three"},
    {"3 texts", U"3 texts", "3 texts"},
};
static_assert(std::size(WRITER_ANSWERS) == std::size(WRITER_FIELDS));

// From the menu on screen: Down and Up, the writer form answered with
// WRITER_ANSWERS and its file checked; ESC, the joining screen and its wave,
// a key that ends the wave, the credit; the end with 0, the terminal put
// back and the cursor on the line after the credit. `files` lists the files
// the program left in its directory; the end is awaited up to end_ms.
inline void menu_form_and_farewell(PtyProgram& p,
                                   const std::function<std::vector<std::string>()>& files,
                                   int end_ms) {
  p.send(DOWN);
  wait_for_menu(p, COURIER);
  p.send("\x1b[A");
  wait_for_menu(p, WRITER);
  p.send("\r");
  wait_for_screen(p, fresh_page(WRITER_FORM_SCREEN), 20, 13);
  ASSERT_FALSE(testing::Test::HasFatalFailure());
  answer_fields(p, WRITER_FIELDS, WRITER_ANSWERS, 0, std::size(WRITER_FIELDS));
  ASSERT_FALSE(testing::Test::HasFatalFailure());
  const auto file = file_bytes(p, "VORLA-W.APP");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(escaped(*file), escaped(expected_file(WRITER_FIELDS, WRITER_ANSWERS)));
  EXPECT_EQ(files(), std::vector<std::string>{"VORLA-W.APP"});

  // (The key waits for the wave: an emulated console may tell a lone ESC
  // from the start of a sequence by its own rule.)
  p.send("\x1b");
  ASSERT_TRUE(p.wait_until([&] {
    return text_mismatch(p, 1, 19, U"REMEMBER:", WHITE).empty() && wave_lit_column(p) != 0;
  })) << p.screen_text();
  p.send("x");
  ASSERT_TRUE(p.wait_until([&] { return credit_colour(p).has_value(); })) << p.screen_text();
  const ExitStatus st = p.wait_exit(end_ms);
  ASSERT_TRUE(st.exited) << st.describe();
  EXPECT_EQ(st.code, 0);
  EXPECT_NE(p.output().rfind(RESTORE), std::string::npos);
  EXPECT_EQ(p.cursor(), std::make_pair(1, CREDIT_Y + 1));
}

// From the menu on screen: the writer form, two answers, then Ctrl-C: the
// break, exit code 255, "^C" shown, and both answers kept in the file.
inline void break_in_the_writer_form(PtyProgram& p, int end_ms) {
  p.send("\r");
  wait_for_screen(p, fresh_page(WRITER_FORM_SCREEN), 20, 13);
  ASSERT_FALSE(testing::Test::HasFatalFailure());
  const Answer answers[] = {{"Ann", U"Ann", "Ann"}, {"Zed", U"Zed", "Zed"}};
  answer_fields(p, WRITER_FIELDS, answers, 0, std::size(answers));
  ASSERT_FALSE(testing::Test::HasFatalFailure());
  p.send("\x03");
  const ExitStatus st = p.wait_exit(end_ms);
  ASSERT_TRUE(st.exited) << st.describe();
  EXPECT_EQ(st.code, 255);
  EXPECT_TRUE(p.wait_for_text("^C")) << p.screen_text();
  const auto file = file_bytes(p, "VORLA-W.APP");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(escaped(*file), escaped("NAME -\xFE Ann\r\nHANDLE -\xFE Zed\r\n"));
}

}  // namespace vorla::e2e
