#include "forms/menu.h"

#include <gtest/gtest.h>

#include "console/scripted_device.h"
#include "images/images.h"
#include "support/screen_helpers.h"

namespace vorla {
namespace {

using test::at;

// The menu as it must look with `choice` highlighted, built from the image
// and the entry table alone.
TextScreen expected_menu(MenuChoice choice) {
  TextScreen s = test::blank_screen();
  paint_image(s, MENU_SCREEN);
  for (size_t i = 0; i < MENU_ENTRIES.size(); ++i) {
    const MenuEntry& e = MENU_ENTRIES[i];
    const TextAttribute attr = i == static_cast<size_t>(choice) ? 0x0A : 0x02;
    s[cell_index(MARK_LEFT_COLUMN, e.row)] = {'X', attr};
    s[cell_index(MARK_RIGHT_COLUMN, e.row)] = {'X', attr};
    for (size_t k = 0; k < e.text.size(); ++k)
      s[cell_index(e.text_column + static_cast<int>(k), e.row)] = {static_cast<uint8_t>(e.text[k]),
                                                                   attr};
  }
  return s;
}

struct MenuCase {
  const char* name;
  std::string keys;
  MenuChoice highlighted;
};

class MenuKeysTest : public ::testing::TestWithParam<MenuCase> {};

TEST_P(MenuKeysTest, HighlightFollowsTheKeys) {
  ScriptedDevice dev;
  dev.type(GetParam().keys);
  // The keys run out with the menu waiting: that ends the program.
  EXPECT_EQ(run_program(dev), 255);
  EXPECT_EQ(test::screen_diff(dev.last.cells, expected_menu(GetParam().highlighted)), "");
  EXPECT_EQ(dev.last.x, 80);
  EXPECT_EQ(dev.last.y, 24);
  EXPECT_EQ(dev.last.attr & 0x0F, HIGHLIGHT_COLOR);
  EXPECT_TRUE(dev.files.empty());
}

constexpr auto W = MenuChoice::WriterSupplier;
constexpr auto C = MenuChoice::Courier;
constexpr auto D = MenuChoice::DistributionSite;

INSTANTIATE_TEST_SUITE_P(
    Cases, MenuKeysTest,
    ::testing::Values(MenuCase{"start", "", W}, MenuCase{"down", "\x1b[B", C},
                      MenuCase{"down_twice", "\x1b[B\x1bOB", D},
                      MenuCase{"down_wraps", "\x1b[B\x1b[B\x1b[B", W},
                      MenuCase{"up_wraps", "\x1b[A", D}, MenuCase{"up_twice", "\x1b[A\x1b[A", C},
                      MenuCase{"up_from_courier", "\x1b[B\x1b[A", W},
                      MenuCase{"capital_p_is_down", "P", C}, MenuCase{"capital_h_is_up", "H", D},
                      MenuCase{"small_p_only_repaints", "p", W},
                      MenuCase{"small_h_only_repaints", "Ph", C},
                      MenuCase{"left_right_only_repaint", "\x1b[B\x1b[C\x1b[D", C},
                      MenuCase{"other_keys_only_repaint", "x\t\x7f 5\x1b[5~", W},
                      MenuCase{"modified_arrow", "\x1b[1;5B", C}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(MenuTest, EveryKeyIsFollowedByAFullPaint) {
  ScriptedDevice dev;
  dev.keep_history = true;
  dev.type("PxP");
  run_program(dev);
  // The state seen while each key is waited for.
  std::vector<MenuChoice> seen;
  for (const auto& snap : dev.history) {
    for (MenuChoice c : {W, C, D})
      if (snap.cells == expected_menu(c) && (seen.empty() || seen.back() != c)) seen.push_back(c);
  }
  EXPECT_EQ(seen, (std::vector<MenuChoice>{W, C, D}));
}

TEST(MenuTest, TheLeadingZeroOfAnExtendedKeyIsAKeyOfItsOwn) {
  // Left arrow is 0 then 75: two keys that only repaint, exactly as two
  // plain keys that only repaint.
  auto updates = [](const std::string& keys) {
    ScriptedDevice dev;
    dev.keep_history = true;
    dev.type(keys);
    run_program(dev);
    return dev.history.size();
  };
  EXPECT_EQ(updates("\x1b[D"), updates("xx"));
  EXPECT_GT(updates("xx"), updates("x"));
}

TEST(MenuTest, HighlightReturningToTheFirstEntryRepaintsTheImage) {
  // Scribble on the screen the way nothing in the menu could, then come
  // back to the first entry: the image covers every cell it owns again.
  ScriptedDevice dev;
  dev.type("P");
  run_console_program(dev, [](Console& con) {
    con.clear_screen();
    paint_menu(con, C);
    con.goto_xy(9, 4);
    con.write_text("#########");
    paint_menu(con, W);
    con.end_program(0);
  });
  EXPECT_EQ(test::screen_diff(dev.last.cells, expected_menu(W)), "");
}

TEST(MenuTest, BindsTheThreeFileNames) {
  ScriptedDevice dev;
  Console con(dev);
  AnswerFiles files;
  bind_answer_files(con, files);
  EXPECT_EQ(files[0].name, "VORLA-W.APP");
  EXPECT_EQ(files[1].name, "VORLA-C.app");
  EXPECT_EQ(files[2].name, "Vorla-D.APP");
  for (const AnswerFile& f : files) EXPECT_EQ(f.handle, -1);
}

}  // namespace
}  // namespace vorla
