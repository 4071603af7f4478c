// A number question in a pseudo-terminal: an entry that is no number rings
// the bell and vanishes, the question waits at its place, and the form goes
// on once a number is typed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "e2e/e2e_helpers.h"
#include "e2e/vterm_harness.h"
#include "images/images.h"

namespace vorla::e2e {
namespace {

struct Step {
  int x;  // where the answer is typed
  int y;
  std::string_view typed;
  std::u32string_view shown;
};

TEST(NumberE2e, ARefusedAgeRingsAndAsksAgainThenTheFormGoesOn) {
  PtyProgram p;
  wait_for_menu(p);
  p.send("\r");
  TextScreen page = fresh_page(WRITER_FORM_SCREEN);
  wait_for_screen(p, page, 20, 13);
  ASSERT_FALSE(HasFatalFailure());

  type_and_wait_for_echo(p, 20, 13, "Jo Doe", U"Jo Doe");
  ASSERT_FALSE(HasFatalFailure());
  enter_and_wait_for_cursor(p, 12, 14);
  ASSERT_FALSE(HasFatalFailure());
  type_and_wait_for_echo(p, 12, 14, "JD", U"JD");
  ASSERT_FALSE(HasFatalFailure());
  enter_and_wait_for_cursor(p, 9, 15);
  ASSERT_FALSE(HasFatalFailure());
  put_answer(page, 20, 13, "Jo Doe");
  put_answer(page, 12, 14, "JD");

  // An age in words: gone again after Enter, one bell, the dots back.
  type_and_wait_for_echo(p, 9, 15, "twelve", U"twelve");
  ASSERT_FALSE(HasFatalFailure());
  const size_t sent_before = p.output().size();
  p.send("\r");
  wait_for_screen(p, page, 9, 15);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(text_mismatch(p, 9, 15, U"..", GREEN), "");
  const std::string rung = p.output().substr(sent_before);
  EXPECT_EQ(std::count(rung.begin(), rung.end(), '\a'), 1) << escaped(rung);

  // The next entry is a number, and the rest of the form follows.
  const Step rest[] = {
      {9, 15, "17", U"17"},        {14, 16, "555-0100", U"555-0100"},
      {16, 17, "Town", U"Town"},   {14, 18, "PC", U"PC"},
      {18, 19, "None", U"None"},   {7, 21, "B1", U"B1"},
      {7, 22, "B2", U"B2"},        {7, 23, "B3", U"B3"},
      {32, 24, "texts", U"texts"},
  };
  for (size_t i = 0; i < std::size(rest); ++i) {
    SCOPED_TRACE(std::string(rest[i].typed));
    type_and_wait_for_echo(p, rest[i].x, rest[i].y, rest[i].typed, rest[i].shown);
    ASSERT_FALSE(HasFatalFailure());
    if (i + 1 < std::size(rest)) {
      enter_and_wait_for_cursor(p, rest[i + 1].x, rest[i + 1].y);
      ASSERT_FALSE(HasFatalFailure());
    }
  }
  p.send("\r");
  wait_for_menu(p, WRITER);
  ASSERT_FALSE(HasFatalFailure());

  const auto file = file_bytes(p, "VORLA-W.APP");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(escaped(*file), escaped("NAME -\xFE Jo Doe\r\n"
                                    "HANDLE -\xFE JD\r\n"
                                    "AGE -\xFE"
                                    "17\r\n"
                                    "VOICE -\xFE"
                                    "555-0100\r\n"
                                    "LOCATION -\xFETown\r\n"
                                    "COMPUTER -\xFEPC\r\n"
                                    "AFFILS -\xFENone\r\n"
                                    "BOARD REF 1 -\xFE"
                                    "B1\r\n"
                                    "BOARD REF 2 -\xFE"
                                    "B2\r\n"
                                    "BOARD REF 3 -\xFE"
                                    "B3\r\n"
                                    "CONTRIBUTE -\xFEtexts\r\n"));
}

}  // namespace
}  // namespace vorla::e2e
