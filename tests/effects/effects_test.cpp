#include "effects/effects.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/screen_helpers.h"
#include "support/scripted_device.h"

namespace vorla {
namespace {

using test::at;

constexpr int X0 = 10;
constexpr int Y0 = 5;

// The highlighted position of every pass, read off the screen each time a
// pass has been drawn and the pause begins (cursor right of the text).
std::vector<int> wave_passes(const std::string& text, uint64_t key_at_ms) {
  ScriptedDevice dev;
  dev.keep_history = true;
  dev.type("k", key_at_ms);
  Console con(dev);
  con.clear_screen();
  con.goto_xy(X0, Y0);
  wave_text(con, text, 10, 8, 100);
  std::vector<int> passes;
  const int n = static_cast<int>(text.size());
  for (const auto& snap : dev.history) {
    if (snap.x != X0 + n || snap.time_ms % 100 != 0) continue;
    if (!passes.empty() && snap.time_ms / 100 < passes.size()) continue;
    int lit = 0;
    for (int i = 1; i <= n; ++i) {
      const ScreenCell& c = at(snap.cells, X0 + i - 1, Y0);
      EXPECT_EQ(c.ch, static_cast<uint8_t>(text[static_cast<size_t>(i - 1)]));
      if ((c.attr & 0x0F) == 10) {
        EXPECT_EQ(lit, 0) << "one letter lit at a time";
        lit = i;
      } else {
        EXPECT_EQ(c.attr & 0x0F, 8);
      }
    }
    passes.push_back(lit);
  }
  // Back on the first letter, and the key is still there: decoded, never
  // taken.
  EXPECT_EQ(con.where_x(), X0);
  EXPECT_EQ(con.where_y(), Y0);
  EXPECT_TRUE(con.key_pressed());
  EXPECT_EQ(con.read_key(), 'k');
  return passes;
}

TEST(WaveTextTest, HighlightRunsBackAndForth) {
  EXPECT_EQ(wave_passes("A", 450), (std::vector<int>{1, 1, 1, 1, 1}));
  EXPECT_EQ(wave_passes("AB", 550), (std::vector<int>{1, 2, 1, 2, 1, 2}));
  EXPECT_EQ(wave_passes("ABC", 750), (std::vector<int>{1, 2, 3, 2, 1, 2, 3, 2}));
  std::vector<int> nineteen;
  for (int i = 1; i <= 19; ++i) nineteen.push_back(i);
  for (int i = 18; i >= 1; --i) nineteen.push_back(i);
  for (int i = 2; i <= 4; ++i) nineteen.push_back(i);
  EXPECT_EQ(wave_passes("ABCDEFGHIJKLMNOPQRS", 3950), nineteen);
}

TEST(WaveTextTest, KeyAlreadyWaitingGivesExactlyOnePass) {
  ScriptedDevice dev;
  dev.type("\x1b[B");
  Console con(dev);
  con.goto_xy(X0, Y0);
  wave_text(con, "XYZ", 10, 8, 100);
  EXPECT_EQ(dev.now, 100u);
  EXPECT_EQ(at(con.cells(), X0, Y0).attr & 0x0F, 10);
  EXPECT_EQ(at(con.cells(), X0 + 1, Y0).attr & 0x0F, 8);
  // The last letter was written in the base colour.
  EXPECT_EQ(con.text_attr() & 0x0F, 8);
  // The extended key is still whole.
  EXPECT_EQ(con.read_key(), 0);
  EXPECT_EQ(con.read_key(), 80);
}

TEST(WaveTextTest, ColourIsThatOfTheLastLetter) {
  // Two letters, key during the second pass: the last letter was lit.
  ScriptedDevice dev;
  dev.type("k", 150);
  Console con(dev);
  con.goto_xy(X0, Y0);
  con.set_text_attr(0x40);
  wave_text(con, "AB", 10, 8, 100);
  EXPECT_EQ(con.text_attr(), 0x4A) << "the background is left alone";
}

TEST(WaveTextTest, EmptyTextOnlyPausesAndLooks) {
  ScriptedDevice dev;
  dev.type("k", 250);
  Console con(dev);
  con.clear_screen();
  con.goto_xy(X0, Y0);
  con.set_text_color(3);
  wave_text(con, "", 10, 8, 100);
  EXPECT_EQ(dev.now, 300u);
  EXPECT_EQ(con.cells(), test::blank_screen());
  EXPECT_EQ(con.text_attr() & 0x0F, 3);
}

TEST(WaveTextTest, BackspacesNeverClimbARow) {
  ScriptedDevice dev;
  dev.type("k", 150);
  Console con(dev);
  con.clear_screen();
  con.goto_xy(79, 5);
  wave_text(con, "ABCD", 10, 8, 100);
  // The text wrapped; the second pass started at column 1 of the lower row.
  EXPECT_EQ(con.where_x(), 1);
  EXPECT_EQ(con.where_y(), 6);
  EXPECT_EQ(test::text_at(con.cells(), 1, 6, 4), "ABCD");
}

TEST(FlashTextTest, SixColoursFivePauses) {
  ScriptedDevice dev;
  dev.keep_history = true;
  Console con(dev);
  con.clear_screen();
  con.goto_xy(60, 18);
  flash_text(con, "Coded by Dravlin", 500);
  std::vector<int> shown;
  for (const auto& snap : dev.history)
    if (snap.time_ms == shown.size() * 500) shown.push_back(at(snap.cells, 60, 18).attr & 0x0F);
  EXPECT_EQ(shown, (std::vector<int>{8, 7, 15, 7, 8}));
  EXPECT_EQ(dev.now, 2500u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(at(con.cells(), 60 + i, 18).attr, 0x00);
  EXPECT_EQ(test::text_at(con.cells(), 60, 18, 16), "Coded by Dravlin");
  EXPECT_EQ(con.where_x(), 76);
  EXPECT_EQ(con.where_y(), 18);
  EXPECT_EQ(con.text_attr(), 0x00);
}

TEST(FlashTextTest, EmptyTextStillPausesFiveTimes) {
  ScriptedDevice dev;
  Console con(dev);
  con.goto_xy(7, 9);
  flash_text(con, "", 500);
  EXPECT_EQ(dev.now, 2500u);
  EXPECT_EQ(con.where_x(), 7);
  EXPECT_EQ(con.where_y(), 9);
  EXPECT_EQ(con.text_attr() & 0x0F, 0);
}

}  // namespace
}  // namespace vorla
