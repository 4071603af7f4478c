#include "forms/menu.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "images/images.h"
#include "support/screen_helpers.h"
#include "support/scripted_device.h"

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

TEST(MenuTest, EveryKeyIsShownBeforeTheNextIsAwaited) {
  // Keys a second apart: while the program waits for each next key, the
  // screen shows the menu as the keys so far leave it.
  struct Step {
    std::string key;
    MenuChoice shown;
  };
  const Step steps[] = {{"P", C}, {"P", D}, {"H", C}, {"\x1b[A", W}, {"\x1b[A", D}};
  constexpr uint64_t GAP_MS = 1000;
  ScriptedDevice dev;
  dev.keep_history = true;
  for (const Step& s : steps) dev.type(s.key, GAP_MS);
  EXPECT_EQ(run_program(dev), 255);
  // The last update before time t.
  auto shown_before = [&dev](uint64_t t) -> const ScriptedDevice::Snapshot* {
    const ScriptedDevice::Snapshot* last = nullptr;
    for (const auto& snap : dev.history)
      if (snap.time_ms < t) last = &snap;
    return last;
  };
  const auto* first = shown_before(GAP_MS);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(test::screen_diff(first->cells, expected_menu(W)), "") << "before any key";
  for (size_t k = 0; k < std::size(steps); ++k) {
    const uint64_t key_at = GAP_MS * (k + 1);
    const auto* snap = shown_before(key_at + GAP_MS);
    ASSERT_NE(snap, nullptr);
    EXPECT_GE(snap->time_ms, key_at) << "key " << k << " was never shown";
    EXPECT_EQ(test::screen_diff(snap->cells, expected_menu(steps[k].shown)), "") << "key " << k;
  }
}

// An extended key is 0 and its scan code, two keys the menu takes one after
// the other like any others: the scan code of Up and Down is that of "H" and
// "P", every other one leaves the highlight, and nothing is swallowed (the
// "P" after it still moves).
TEST(MenuTest, ExtendedKeysAreTwoKeysOfTheirOwn) {
  struct Case {
    const char* name;
    std::string key;
    MenuChoice after_key;
  };
  for (const Case& c :
       {Case{"up", "\x1b[A", D}, Case{"down", "\x1b[B", C}, Case{"left", "\x1b[D", W},
        Case{"right", "\x1b[C", W}, Case{"home", "\x1b[H", W}, Case{"end", "\x1b[F", W},
        Case{"page_up", "\x1b[5~", W}, Case{"page_down", "\x1b[6~", W},
        Case{"insert", "\x1b[2~", W}, Case{"delete", "\x1b[3~", W}, Case{"f1", "\x1bOP", W},
        Case{"alt_p", "\x1bp", W}}) {
    for (bool then_p : {false, true}) {
      ScriptedDevice dev;
      dev.type(c.key + (then_p ? "P" : ""));
      EXPECT_EQ(run_program(dev), 255) << c.name;
      const MenuChoice want =
          then_p ? static_cast<MenuChoice>((static_cast<int>(c.after_key) + 1) % 3) : c.after_key;
      EXPECT_EQ(test::screen_diff(dev.last.cells, expected_menu(want)), "")
          << c.name << (then_p ? " then P" : "");
    }
  }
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

// While the terminal is smaller than 80x25 the size notice hides the
// screen: keys typed then reach nothing, so nobody starts a form or leaves
// the menu blind. Once the window is large enough, the menu is as the
// program left it.
TEST(MenuTest, KeysTypedAtTheSizeNoticeReachNothing) {
  struct Case {
    const char* name;
    std::function<void(ScriptedDevice&)> keys;
  };
  const Case cases[] = {
      {"down", [](ScriptedDevice& d) { d.type("\x1b[B", 100); }},
      {"letters", [](ScriptedDevice& d) { d.type("P", 100).type("PH", 100); }},
      {"enter_and_text", [](ScriptedDevice& d) { d.type("\r", 100).type("Jo Example\r", 100); }},
      {"esc_and_a_key", [](ScriptedDevice& d) { d.esc(100).type("x", 500); }},
      // Read together with the resize still to come: the ESC is no key yet.
      {"esc_just_before_the_resize", [](ScriptedDevice& d) { d.type("\x1b", 100); }},
  };
  for (const Case& c : cases) {
    ScriptedDevice dev(false, {80, 24});
    c.keys(dev);
    dev.resize({80, 25}, 10);
    // The keys run out with the menu waiting: that ends the program.
    EXPECT_EQ(run_program(dev), 255) << c.name;
    EXPECT_EQ(dev.output.find("^C"), std::string::npos) << c.name;
    EXPECT_EQ(test::screen_diff(dev.last.cells, expected_menu(W)), "") << c.name;
    EXPECT_TRUE(dev.files.empty()) << c.name;
  }
}

TEST(MenuTest, TheBreakStillEndsTheProgramAtTheSizeNotice) {
  ScriptedDevice dev(false, {80, 24});
  dev.type("P\x03", 100).type("P", 5000);
  EXPECT_EQ(run_program(dev), 255);
  EXPECT_LT(dev.now, 5000u) << "it ran on to the end of the input";
  // The screen behind the notice took the "^C" at the cursor parked at
  // (80,24), and scrolled one row with the line after it.
  EXPECT_EQ(test::text_at(dev.last.cells, 80, 23, 1) + test::text_at(dev.last.cells, 1, 24, 1),
            "^C");
}

// Keys that arrive together (a paste, a burst on a slow line) are shown
// once, in the state the last of them leaves: no screen in between goes out.
TEST(MenuTest, ABurstOfKeysIsShownOnce) {
  const std::vector<std::string> keys = {"P", "P", "P", "P", "P", "\x1b[B", "\x1b[A",
                                         "H", "P", "P", "P", "x", "\x1b[B"};
  std::string burst;  // ends on the site entry
  ScriptedDevice one_by_one;
  for (const std::string& k : keys) {
    burst += k;
    one_by_one.type(k, 300);
  }
  EXPECT_EQ(run_program(one_by_one), 255);

  ScriptedDevice dev;
  dev.keep_history = true;
  dev.type(burst, 300);
  EXPECT_EQ(run_program(dev), 255);
  size_t after = 0;
  for (const auto& snap : dev.history) {
    if (snap.time_ms < 300) continue;
    ++after;
    EXPECT_EQ(test::screen_diff(snap.cells, expected_menu(D)), "") << "a screen between the keys";
  }
  // The update before the next wait, and the one at the end.
  EXPECT_EQ(after, 2u);
  EXPECT_EQ(test::screen_diff(dev.last.cells, one_by_one.last.cells), "");
  EXPECT_EQ(dev.last.x, one_by_one.last.x);
  EXPECT_EQ(dev.last.y, one_by_one.last.y);
  EXPECT_LT(dev.output.size(), one_by_one.output.size());
}

// A stream of keys that never pauses still shows progress: the screen goes
// out at least every UPDATE_BOUND_MS while the keys keep coming.
TEST(MenuTest, AStreamThatNeverPausesIsShownEveryHundredMilliseconds) {
  // Each look at the clock finds it 10 ms later, as if the keys took that.
  class BusyClock : public ScriptedDevice {
   public:
    uint64_t now_ms() override { return now += 10; }
  };
  BusyClock dev;
  dev.keep_history = true;
  constexpr uint64_t FROM = 10;
  dev.type(std::string(4000, 'x'), FROM);
  EXPECT_EQ(run_program(dev), 255);
  ASSERT_GT(dev.history.size(), 10u);
  uint64_t shown = FROM;  // the stream starts: the menu is on screen
  for (const auto& snap : dev.history) {
    if (snap.time_ms < FROM) continue;
    EXPECT_LE(snap.time_ms - shown, UPDATE_BOUND_MS + 20) << "at " << shown;
    shown = snap.time_ms;
  }
  EXPECT_LT(dev.history.size(), 400u) << "an update for every key";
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
