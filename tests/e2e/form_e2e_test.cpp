// The application forms in a pseudo-terminal, filled in as a person would:
// one answer at a time, each echoed where it is typed, the answer file in
// the program's working directory holding exactly the labelled lines.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/e2e_helpers.h"
#include "e2e/vterm_harness.h"
#include "e2e/whole_run.h"
#include "images/images.h"

namespace vorla::e2e {
namespace {

constexpr Field SITE_FIELDS[] = {
    {20, 13, "NAME -\xFE"},
    {12, 14, "HANDLE -\xFE"},
    {9, 15, "AGE -\xFE"},
    {14, 16, "VOICE -\xFE"},
    {16, 17, "LOCATION -\xFE"},
    {14, 18, "COMPUTER -\xFE"},
    {18, 19, "AFFILIATIONS -\xFE"},
    {7, 21, "BOARD REFERANCE 1 -\xFE"},
    {7, 22, "BOARD REFERANCE 2 -\xFE"},
    {7, 23, "BOARD REFERANCE 3 -\xFE"},
    {17, 24, "BOARD NAME -\xFE"},
    // The second page.
    {21, 13, "NODES -\xFE"},
    {18, 14, "MEGS -\xFE"},
    {22, 15, "MODEM -\xFE"},
    {21, 16, "# USERS -\xFE"},
    {16, 17, "% LD -\xFE"},
    {14, 18, "SOFTWARE -\xFE"},
    {5, 20, "WAREZ -\xFE"},
    {15, 20, "HP -\xFE"},
    {23, 20, "CONSOLE -\xFE"},
    {35, 20, "PD -\xFE"},
    {14, 21, "NETWORKS -\xFE"},
    {29, 22, "BOARD COMMENT 1 -\xFE"},
    {5, 23, "BOARD COMMENT 2 -\xFE"},
    {5, 24, "BOARD COMMENT 3 -\xFE"},
};
constexpr size_t SITE_PAGE_1_FIELDS = 11;

TEST(FormE2e, TheWriterFormFilledInAsAPersonTypes) {
  const auto& answers = WRITER_ANSWERS;

  PtyProgram p;
  open_writer_form(p);
  ASSERT_FALSE(HasFatalFailure());

  // The form's cells as a person sees them, colour by colour.
  const ColouredText runs[] = {
      {20, 10, U"VORLA WRITER / SUPPLIER FORM", WHITE},
      {4, 13, U"Real Full Name", WHITE},
      {19, 13, U"[", LIGHT_GREEN},
      {20, 13, U"............................", GREEN},
      {48, 13, U"]", LIGHT_GREEN},
      {4, 16, U"Voice #", WHITE},
      {12, 16, U"[(", LIGHT_GREEN},
      {14, 16, U"...", GREEN},
      {17, 16, U")", LIGHT_GREEN},
      {22, 16, U"....", GREEN},
      {26, 16, U"]", LIGHT_GREEN},
      {4, 20, U"Board Referances :", WHITE},
      {4, 21, U"1.", WHITE},
      {4, 24, U"What can you supply a week", WHITE},
      {31, 24, U"[", LIGHT_GREEN},
      {73, 24, U"]", LIGHT_GREEN},
  };
  expect_coloured_text(p, runs);

  answer_fields(p, WRITER_FIELDS, answers, 0, std::size(WRITER_FIELDS));
  ASSERT_FALSE(HasFatalFailure());

  // Back at the menu, the file is closed and holds every line.
  const auto file = file_bytes(p, "VORLA-W.APP");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(escaped(*file), escaped(expected_file(WRITER_FIELDS, answers)));
  EXPECT_EQ(files_in(p), std::vector<std::string>{"VORLA-W.APP"});
  // Created with mode 0666 less the umask, which the program inherits.
  const mode_t mask = umask(0);
  umask(mask);
  const auto perms = std::filesystem::status(p.dir() / "VORLA-W.APP").permissions();
  EXPECT_EQ(static_cast<mode_t>(perms), 0666 & ~mask);
}

TEST(FormE2e, TheDistributionSiteFormHasTwoPages) {
  // An answer that runs to column 79, which the second page does not paint.
  constexpr std::string_view LONG =
      "Elite Couriers, Phantom Writers, Midnight Readers and the rest";
  constexpr std::u32string_view LONG_SHOWN =
      U"Elite Couriers, Phantom Writers, Midnight Readers and the rest";
  static_assert(LONG.size() == LONG_SHOWN.size() && 18 + LONG.size() - 1 == 79);

  const Answer answers[] = {
      {"Sy Sop", U"Sy Sop", "Sy Sop"},
      {"Sysop", U"Sysop", "Sysop"},
      {"30", U"30", "30"},
      {"555-0199", U"555-0199", "555-0199"},
      {"Town", U"Town", "Town"},
      {"PC", U"PC", "PC"},
      {LONG, LONG_SHOWN, LONG},
      {"R1", U"R1", "R1"},
      {"", U"", ""},
      {"R3", U"R3", "R3"},
      {"The Board", U"The Board", "The Board"},
      {"+4", U"+4", "4"},
      {"900", U"900", "900"},
      {"V.32bis", U"V.32bis", "V.32bis"},
      {"250", U"250", "250"},
      {"-5", U"-5", "-5"},
      {"Soft", U"Soft", "Soft"},
      {"Y", U"Y", "Y"},
      {"N", U"N", "N"},
      {"Y", U"Y", "Y"},
      {"n", U"n", "n"},
      {"Nets", U"Nets", "Nets"},
      {"c1", U"c1", "c1"},
      {"", U"", ""},
      {"\xC2\xBD done", U"½ done", "\xAB done"},
  };
  static_assert(std::size(answers) == std::size(SITE_FIELDS));

  PtyProgram p;
  wait_for_menu(p);
  p.send(DOWN);
  wait_for_menu(p, COURIER);
  p.send(DOWN);
  wait_for_menu(p, SITE);
  p.send("\r");
  TextScreen page1 = fresh_page(SITE_FORM_SCREEN_1);
  wait_for_screen(p, page1, 20, 13);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(text_mismatch(p, 20, 10, U"VORLA DISTRIBUTION SITE FORM", WHITE), "");
  EXPECT_EQ(text_mismatch(p, 4, 24, U"Name of BBS", WHITE), "");

  answer_fields(p, SITE_FIELDS, answers, 0, SITE_PAGE_1_FIELDS - 1);
  ASSERT_FALSE(HasFatalFailure());
  // The first page with its answers, the last of them typed but not entered.
  type_and_wait_for_echo(p, 17, 24, answers[10].typed, answers[10].shown);
  ASSERT_FALSE(HasFatalFailure());
  for (size_t i = 0; i < SITE_PAGE_1_FIELDS; ++i)
    put_answer(page1, SITE_FIELDS[i].x, SITE_FIELDS[i].y, answers[i].stored);
  EXPECT_EQ(screen_mismatch(p, page1), "") << p.screen_text();

  // Enter: the second page is painted over the first, without clearing.
  p.send("\r");
  TextScreen page2 = page1;
  paint_image(page2, SITE_FORM_SCREEN_2);
  wait_for_screen(p, page2, 21, 13);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(text_mismatch(p, 4, 13, U"Number of Nodes", WHITE), "");
  EXPECT_EQ(text_mismatch(p, 20, 13, U"[", LIGHT_GREEN), "");
  EXPECT_EQ(text_mismatch(p, 21, 13, U"..", GREEN), "");
  EXPECT_EQ(text_mismatch(p, 4, 20, U"[", LIGHT_GREEN), "");
  EXPECT_EQ(text_mismatch(p, 5, 20, U".", GREEN), "");
  EXPECT_EQ(text_mismatch(p, 6, 20, U"]", LIGHT_GREEN), "");
  EXPECT_EQ(text_mismatch(p, 8, 20, U"Warez", WHITE), "");
  EXPECT_EQ(text_mismatch(p, 79, 19, LONG_SHOWN.substr(LONG.size() - 1), LIGHT_GREEN), "")
      << "column 79 keeps page 1's answer";

  answer_fields(p, SITE_FIELDS, answers, SITE_PAGE_1_FIELDS, std::size(SITE_FIELDS));
  ASSERT_FALSE(HasFatalFailure());

  const auto file = file_bytes(p, "Vorla-D.APP");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(escaped(*file), escaped(expected_file(SITE_FIELDS, answers)));
  EXPECT_EQ(files_in(p), std::vector<std::string>{"Vorla-D.APP"});
}

TEST(FormE2e, CtrlCInTheMiddleOfAFormKeepsTheAnswersSoFar) {
  PtyProgram p;
  open_writer_form(p);
  ASSERT_FALSE(HasFatalFailure());
  const Answer answers[] = {{"Jo", U"Jo", "Jo"}, {"JJ", U"JJ", "JJ"}, {"12", U"12", "12"}};
  answer_fields(p, WRITER_FIELDS, answers, 0, std::size(answers));
  ASSERT_FALSE(HasFatalFailure());
  type_and_wait_for_echo(p, 14, 16, "555-", U"555-");  // half an answer
  ASSERT_FALSE(HasFatalFailure());

  p.send("\x03");
  const ExitStatus st = p.wait_exit();
  ASSERT_TRUE(st.exited) << st.describe();
  EXPECT_EQ(st.code, 255);
  EXPECT_NE(cell_stream(p).find("^C"), std::string::npos) << p.screen_text();
  EXPECT_EQ(p.cursor().first, 1);
  expect_modes_back(p);
  EXPECT_NE(p.output().rfind(RESTORE), std::string::npos);

  const auto file = file_bytes(p, "VORLA-W.APP");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(escaped(*file), escaped(expected_file(std::span(WRITER_FIELDS).first(3), answers)));
}

TEST(FormE2e, AnswerFileThatCannotBeCreatedStopsWithAccessDenied) {
  // A directory has taken the file's name: creating it fails (EISDIR), which
  // the PC called access denied.
  PtyProgram p;
  std::filesystem::create_directory(p.dir() / "VORLA-C.app");
  wait_for_menu(p);
  p.send("\x1b[B\r");
  const ExitStatus st = p.wait_exit();
  ASSERT_TRUE(st.exited) << st.describe();
  EXPECT_EQ(st.code, 5);
  // The message stands at the first field, over the form that stays on screen.
  EXPECT_TRUE(p.wait_for_text("Runtime error 005 at ", 13)) << p.screen_text();
  EXPECT_NE(p.row_text(13).find("Real Full Name ["), std::string::npos) << p.row_text(13);
  EXPECT_NE(p.row_text(10).find("VORLA COURIER FORM"), std::string::npos) << p.screen_text();
  EXPECT_EQ(p.row_text(13).find("Runtime error"), 19u) << p.row_text(13);
  expect_modes_back(p);
  EXPECT_TRUE(std::filesystem::is_directory(p.dir() / "VORLA-C.app"));
}

}  // namespace
}  // namespace vorla::e2e
