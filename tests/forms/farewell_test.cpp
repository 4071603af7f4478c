#include "forms/farewell.h"

#include <gtest/gtest.h>

#include "forms/menu.h"
#include "images/images.h"
#include "support/screen_helpers.h"
#include "support/scripted_device.h"

namespace vorla {
namespace {

using test::at;

TEST(FarewellTest, EscFromEveryMenuStateShowsTheJoiningScreenAndEndsWithZero) {
  for (const std::string& before : {std::string(), std::string("P"), std::string("PP")}) {
    ScriptedDevice dev;
    dev.keep_history = true;
    dev.type(before).esc().type("q", 1000);
    EXPECT_EQ(run_program(dev), 0) << before;
    // While the wave runs: the joining screen, the text on row 24.
    TextScreen joining = test::blank_screen(0x0A);
    paint_image(joining, JOINING_SCREEN);
    bool seen = false;
    for (const auto& snap : dev.history) {
      if (snap.time_ms < 500 || snap.time_ms > 900 || snap.x != 51) continue;
      seen = true;
      TextScreen without_wave = snap.cells;
      for (int x = 32; x <= 50; ++x) {
        EXPECT_EQ(at(snap.cells, x, 24).ch, static_cast<uint8_t>(FAREWELL_TEXT[x - 32]));
        without_wave[cell_index(x, 24)] = {' ', 0x0A};
      }
      EXPECT_EQ(test::screen_diff(without_wave, joining), "");
    }
    EXPECT_TRUE(seen);
    // The end: a cleared screen holding the credit in black, cursor after it.
    TextScreen end = test::blank_screen(0x08);
    for (int i = 0; i < 16; ++i)
      end[cell_index(60 + i, 18)] = {static_cast<uint8_t>(CREDIT_TEXT[i]), 0x00};
    EXPECT_EQ(test::screen_diff(dev.last.cells, end), "");
    EXPECT_EQ(dev.last.x, 76);
    EXPECT_EQ(dev.last.y, 18);
    EXPECT_EQ(dev.last.attr, 0x00);
    // The key that ended the wave was never taken, and no file was touched.
    EXPECT_EQ(dev.unread_bytes(), 1u);
    EXPECT_TRUE(dev.files.empty());
  }
}

TEST(FarewellTest, EndsAboutTwoAndAHalfSecondsAfterTheKey) {
  ScriptedDevice dev;
  dev.esc().type("\x1b[A", 5000);
  EXPECT_EQ(run_program(dev), 0);
  const uint64_t key_at = 100 + 5000;  // typed 5 s after the pause that follows ESC
  EXPECT_GE(dev.now, key_at + 2500);
  EXPECT_LE(dev.now, key_at + 2500 + 100);
  EXPECT_EQ(dev.unread_bytes(), 3u);
}

TEST(FarewellTest, KeyTypedAheadGivesOnePass) {
  ScriptedDevice dev;
  dev.esc().type("x");
  EXPECT_EQ(run_program(dev), 0);
  // ESC known at 50 ms, one pass of 100 ms, five pauses of 500 ms.
  EXPECT_EQ(dev.now, 150u + 2500u);
}

TEST(FarewellTest, BreakDuringTheCreditEndsWith255) {
  ScriptedDevice dev;
  dev.esc().type("x").press_break_at(700);
  EXPECT_EQ(run_program(dev), 255);
}

TEST(FarewellTest, FilesFromEarlierFormsStayAsTheyWere) {
  ScriptedDevice dev;
  std::string keys = "\r";
  for (int i = 0; i < 11; ++i) keys += "7\r";
  dev.type(keys).esc().type("x");
  EXPECT_EQ(run_program(dev), 0);
  EXPECT_EQ(dev.files.size(), 1u);
  EXPECT_EQ(std::count(dev.files["VORLA-W.APP"].begin(), dev.files["VORLA-W.APP"].end(), '\n'), 11);
}

}  // namespace
}  // namespace vorla
