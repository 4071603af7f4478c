// The farewell in a pseudo-terminal: ESC from any entry of the menu shows
// the joining screen with its wave, a key ends the wave, the credit flashes
// and the program ends with 0, leaving the terminal as it found it.
#include <gtest/gtest.h>
#include <vterm.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/e2e_helpers.h"
#include "e2e/vterm_harness.h"

namespace vorla::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// The credit as the terminal showed it, step by step: the program's output
// replayed into a fresh terminal one byte at a time, so that no step is
// missed however late the test came to read it.
struct CreditSteps {
  std::vector<int> colours;  // every colour it showed in, in order
  std::string not_blank;     // what else showed when its second colour came
};

CreditSteps replay_credit(std::string_view output) {
  VTerm* vt = vterm_new(SCREEN_ROWS, SCREEN_COLS);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  auto cell = [&](int x, int y) {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen, VTermPos{y - 1, x - 1}, &c);
    return c;
  };
  auto pc_fg = [](const VTermScreenCell& c) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&c.fg) || !VTERM_COLOR_IS_INDEXED(&c.fg)) return -1;
    const int pc = pc_color(c.fg.indexed.idx);
    return (c.attrs.bold != 0 && pc < 8) ? pc + 8 : pc;
  };
  // The credit's colour while it shows whole in one colour; -1 otherwise.
  auto credit_now = [&] {
    int colour = -2;
    for (size_t i = 0; i < CREDIT.size(); ++i) {
      const VTermScreenCell c = cell(CREDIT_X + static_cast<int>(i), CREDIT_Y);
      if (c.chars[0] != static_cast<uint32_t>(CREDIT[i])) return -1;
      if (CREDIT[i] == U' ') continue;
      if (colour == -2) colour = pc_fg(c);
      if (pc_fg(c) != colour) return -1;
    }
    return colour;
  };

  CreditSteps steps;
  for (char ch : output) {
    vterm_input_write(vt, &ch, 1);
    const int colour = credit_now();
    if (colour < 0 || (!steps.colours.empty() && steps.colours.back() == colour)) continue;
    steps.colours.push_back(colour);
    if (steps.colours.size() != 2) continue;
    for (int y = 1; y <= SCREEN_ROWS; ++y) {
      for (int x = 1; x <= SCREEN_COLS; ++x) {
        if (y == CREDIT_Y && x >= CREDIT_X && x < CREDIT_X + static_cast<int>(CREDIT.size()))
          continue;
        const uint32_t shown = cell(x, y).chars[0];
        if (shown != 0 && shown != ' ' && steps.not_blank.size() < 80)
          steps.not_blank += where(x, y) + " ";
      }
    }
  }
  vterm_free(vt);
  return steps;
}

TEST(FarewellE2e, EscFromEveryEntryWavesUntilAKeyThenFlashesTheCreditAndEnds) {
  struct Case {
    const char* name;
    int lit;               // the entry highlighted when ESC comes
    std::string_view key;  // the key that ends the wave
  };
  const Case cases[] = {
      {"writer entry, a letter", WRITER, "q"},
      {"courier entry, Up", COURIER, "\x1b[A"},
      {"site entry, Enter", SITE, "\r"},
  };
  const std::vector<int> FLASH = {DARK_GREY, LIGHT_GREY, WHITE, LIGHT_GREY, DARK_GREY, BLACK};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyProgram p;
    wait_for_menu(p);
    for (int i = 0; i < c.lit; ++i) {
      p.send(DOWN);
      wait_for_menu(p, i + 1);
    }
    ASSERT_FALSE(HasFatalFailure());

    p.send("\x1b");
    ASSERT_TRUE(p.wait_until([&] {
      return text_mismatch(p, 2, 9, U"JOiNiNG", WHITE).empty() &&
             text_mismatch(p, 1, 19, U"REMEMBER:", WHITE).empty() && wave_lit_column(p) != 0;
    })) << p.screen_text();
    // The menu is gone: the joining screen was painted on a cleared screen.
    for (int y : {1, 2, 22, 23, 25}) EXPECT_EQ(p.row_text(y), std::string(80, ' ')) << "row " << y;
    EXPECT_EQ(p.row_text(WAVE_Y).substr(0, WAVE_X - 1), std::string(WAVE_X - 1, ' '));

    // The light green letter travels.
    const int first = wave_lit_column(p);
    ASSERT_TRUE(p.wait_until([&] {
      const int now = wave_lit_column(p);
      return now != 0 && now != first;
    })) << "the lit letter stays at column "
        << first << "\n"
        << p.screen_text();

    // A key ends the wave; the credit then shows alone, through its colours.
    const auto key_at = Clock::now();
    p.send(c.key);
    ASSERT_TRUE(p.wait_until([&] { return credit_colour(p).has_value(); })) << p.screen_text();
    const ExitStatus st = p.wait_exit();
    const double seconds = std::chrono::duration<double>(Clock::now() - key_at).count();
    ASSERT_TRUE(st.exited) << st.describe();
    EXPECT_EQ(st.code, 0);
    // Five pauses of half a second after the key; about 2.5 s in all.
    EXPECT_GE(seconds, 2.4);
    EXPECT_LT(seconds, 6.0);

    const CreditSteps steps = replay_credit(p.output());
    EXPECT_EQ(steps.colours, FLASH);
    EXPECT_EQ(steps.not_blank, "") << "the joining screen was not cleared before the credit";

    // The shell's prompt will start on a line of its own.
    EXPECT_EQ(p.cursor(), std::make_pair(1, CREDIT_Y + 1));
    expect_modes_back(p);
    EXPECT_NE(p.output().rfind(RESTORE), std::string::npos);
  }
}

}  // namespace
}  // namespace vorla::e2e
