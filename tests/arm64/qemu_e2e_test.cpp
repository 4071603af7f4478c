// The program cross-built for 64-bit ARM, run under qemu-aarch64 in a
// pseudo-terminal read by libvterm: a whole run from the menu through a form
// to the farewell, and the break in the middle of a form. qemu passes the
// terminal's ioctls and signals through, so the program sees the terminal as
// it would on an ARM board.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "e2e/e2e_helpers.h"
#include "e2e/vterm_harness.h"

namespace vorla::e2e {
namespace {

PtyOptions under_qemu() {
  PtyOptions o;
  o.argv = {"qemu-aarch64", VORLA_ARM64_BINARY};
  return o;
}

// qemu translates the program's code on first use: slower than a native start.
constexpr int START_MS = 60000;

TEST(Arm64QemuE2e, TheMenuAWholeFormAndTheFarewell) {
  const Answer answers[] = {
      {"", U"", ""},
      {"  Zed ", U"  Zed ", "  Zed "},
      {"007", U"007", "7"},
      {"(555)555-0100", U"(555)555-0100", "(555)555-0100"},
      {"Here\x1b[A", U"HereH", "HereH"},  // Up adds its scan code's letter
      {"caf\xC3\xA9", U"café", "caf\x82"},
      {"None yet", U"None yet", "None yet"},
      {"Board One", U"Board One", "Board One"},
      {"Board Two", U"Board Two", "Board Two"},
      {"Board Three", U"Board Three", "Board Three"},
      {"3 texts", U"3 texts", "3 texts"},
  };
  static_assert(std::size(answers) == std::size(WRITER_FIELDS));

  PtyProgram p(under_qemu());
  ASSERT_TRUE(p.wait_until([&] { return shows_menu(p, WRITER); }, START_MS))
      << menu_mismatch(p, WRITER) << "\n"
      << p.screen_text();
  p.send(DOWN);
  wait_for_menu(p, COURIER);
  p.send("\x1b[A");
  wait_for_menu(p, WRITER);
  p.send("\r");
  wait_for_screen(p, fresh_page(WRITER_FORM_SCREEN), 20, 13);
  ASSERT_FALSE(HasFatalFailure());
  answer_fields(p, WRITER_FIELDS, answers, 0, std::size(WRITER_FIELDS));
  ASSERT_FALSE(HasFatalFailure());
  wait_for_menu(p, WRITER);
  const auto file = file_bytes(p, "VORLA-W.APP");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(escaped(*file), escaped(expected_file(WRITER_FIELDS, answers)));
  EXPECT_EQ(files_in(p), std::vector<std::string>{"VORLA-W.APP"});

  // ESC: the joining screen and its wave; a key ends the wave, the credit
  // flashes, and the program ends with the terminal as it found it.
  p.send("\x1b");
  ASSERT_TRUE(p.wait_until([&] {
    return text_mismatch(p, 1, 19, U"REMEMBER:", WHITE).empty() && wave_lit_column(p) != 0;
  })) << p.screen_text();
  p.send("x");
  ASSERT_TRUE(p.wait_until([&] { return credit_colour(p).has_value(); })) << p.screen_text();
  const ExitStatus st = p.wait_exit(START_MS);
  ASSERT_TRUE(st.exited) << st.describe();
  EXPECT_EQ(st.code, 0);
  EXPECT_NE(p.output().rfind(RESTORE), std::string::npos);
  EXPECT_EQ(p.cursor(), std::make_pair(1, CREDIT_Y + 1));
  expect_modes_back(p);
}

TEST(Arm64QemuE2e, CtrlCInAFormIsTheBreakAndKeepsTheAnswersSoFar) {
  PtyProgram p(under_qemu());
  ASSERT_TRUE(p.wait_until([&] { return shows_menu(p, WRITER); }, START_MS)) << p.screen_text();
  p.send("\r");
  wait_for_screen(p, fresh_page(WRITER_FORM_SCREEN), 20, 13);
  ASSERT_FALSE(HasFatalFailure());
  const Answer answers[] = {{"Ann", U"Ann", "Ann"}, {"Zed", U"Zed", "Zed"}};
  answer_fields(p, WRITER_FIELDS, answers, 0, std::size(answers));
  ASSERT_FALSE(HasFatalFailure());
  p.send("\x03");
  const ExitStatus st = p.wait_exit(START_MS);
  ASSERT_TRUE(st.exited) << st.describe();
  EXPECT_EQ(st.code, 255);
  EXPECT_TRUE(p.wait_for_text("^C")) << p.screen_text();
  const auto file = file_bytes(p, "VORLA-W.APP");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(escaped(*file), escaped("NAME -\xFE Ann\r\nHANDLE -\xFE Zed\r\n"));
}

}  // namespace
}  // namespace vorla::e2e
