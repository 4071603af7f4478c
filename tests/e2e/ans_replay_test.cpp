// The pictures of the screens under docs/screens against the program: each
// screen is taken again the way make_screens takes it, and its committed
// ANSI art file, replayed through libvterm, must show every cell of it with
// its character, colours and blink. A screen that changed without its
// picture being made again fails here.
#include <gtest/gtest.h>
#include <vterm.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "console/cp437.h"
#include "e2e/vterm_harness.h"
#include "screens/screens.h"

namespace vorla::screens {
namespace {

const std::filesystem::path PICTURES = std::filesystem::path(VORLA_SOURCE_DIR) / "docs/screens";

std::string read_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a viewer shows in one cell.
struct Shown {
  int code = -1;  // the byte that was written there; -1 if none was
  int fg = -1;    // PC colours; -1 for the terminal's default
  int bg = -1;
  bool blink = false;
};
using ShownScreen = std::array<Shown, SCREEN_CELLS>;

// Code points that stand for single bytes while the art goes through
// libvterm: in its 8-bit mode libvterm takes bytes 0x80-0x9F as C1 controls
// and folds 0xA0-0xFE onto ASCII, so every byte that is not plain ASCII
// (and not ESC) goes in as U+E000 + byte, and comes out as that byte again.
constexpr char32_t BYTE_BASE = 0xE000;

std::string bytes_as_utf8(std::string_view art) {
  std::string out;
  for (char ch : art) {
    const auto b = static_cast<uint8_t>(ch);
    if (b == 0x1B || (b >= 0x20 && b < 0x7F))
      out += ch;
    else
      append_utf8(out, BYTE_BASE + b);
  }
  return out;
}

// Replays ANSI art on an 80x25 terminal and reads back every cell.
ShownScreen replay(std::string_view art) {
  VTerm* vt = vterm_new(SCREEN_ROWS, SCREEN_COLS);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  const std::string input = bytes_as_utf8(art);
  vterm_input_write(vt, input.data(), input.size());

  auto pc_of = [](const VTermColor& c, bool is_fg) {
    if (is_fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
    if (!VTERM_COLOR_IS_INDEXED(&c)) return -1;
    return e2e::pc_color(c.indexed.idx);
  };
  ShownScreen shown{};
  for (int y = 1; y <= SCREEN_ROWS; ++y) {
    for (int x = 1; x <= SCREEN_COLS; ++x) {
      VTermScreenCell c{};
      VTermPos pos{};
      pos.row = y - 1;
      pos.col = x - 1;
      vterm_screen_get_cell(screen, pos, &c);
      Shown& s = shown[cell_index(x, y)];
      const char32_t cp = c.chars[0];
      if (cp >= BYTE_BASE && cp < BYTE_BASE + 256)
        s.code = static_cast<int>(cp - BYTE_BASE);
      else if (cp >= 0x20 && cp < 0x7F)
        s.code = static_cast<int>(cp);
      s.fg = pc_of(c.fg, true);
      if (c.attrs.bold && s.fg >= 0 && s.fg < 8) s.fg += 8;
      s.bg = pc_of(c.bg, false);
      s.blink = c.attrs.blink != 0;
    }
  }
  vterm_free(vt);
  return shown;
}

// Every cell that differs, the first few described.
std::string differences(const TextScreen& want, const ShownScreen& got) {
  std::string out;
  int count = 0;
  for (int i = 0; i < SCREEN_CELLS; ++i) {
    const ScreenCell& w = want[i];
    const Shown& g = got[i];
    const int code = shown_code(w.ch);
    if (g.code == code && g.fg == fg_of(w.attr) && g.bg == bg_of(w.attr) &&
        g.blink == blink_of(w.attr))
      continue;
    if (++count <= 5) {
      char line[160];
      std::snprintf(line, sizeof line,
                    "  (%d,%d): want code %d fg %d bg %d blink %d, shown code %d fg %d bg %d "
                    "blink %d\n",
                    i % SCREEN_COLS + 1, i / SCREEN_COLS + 1, code, fg_of(w.attr), bg_of(w.attr),
                    blink_of(w.attr), g.code, g.fg, g.bg, g.blink);
      out += line;
    }
  }
  if (count > 0) out = std::to_string(count) + " cells differ:\n" + out;
  return out;
}

TEST(AnsReplay, ArtOfEveryCodeAndAttributeShowsEveryCell) {
  // All 256 codes and all 256 attributes, in changing pairs, rows full to
  // the last column.
  TextScreen screen;
  for (int i = 0; i < SCREEN_CELLS; ++i)
    screen[i] = {static_cast<uint8_t>(i * 7), static_cast<TextAttribute>(i / 3 + i)};
  EXPECT_EQ(differences(screen, replay(ansi_art(screen))), "");
}

TEST(AnsReplay, ControlCodesAreWrittenAsBlanks) {
  struct Case {
    uint8_t code;
    uint8_t written;
  };
  const Case cases[] = {{0, ' '},  {7, ' '},   {8, ' '},     {9, ' '},     {10, ' '},
                        {12, ' '}, {13, ' '},  {26, ' '},    {27, ' '},    {1, 1},
                        {31, 31},  {127, 127}, {0x9B, 0x9B}, {0xFE, 0xFE}, {255, 255}};
  for (const Case& c : cases) EXPECT_EQ(shown_code(c.code), c.written) << int(c.code);
}

TEST(AnsReplay, PcColoursBecomeAnsiColours) {
  const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(ansi_color(pc), ansi[pc & 7]) << pc;
}

class CommittedPicture : public testing::Test {
 protected:
  static void SetUpTestSuite() { pictures_ = new std::vector<Picture>(take_pictures()); }
  static void TearDownTestSuite() {
    delete pictures_;
    pictures_ = nullptr;
  }
  static std::vector<Picture>* pictures_;
};
std::vector<Picture>* CommittedPicture::pictures_ = nullptr;

TEST_F(CommittedPicture, EveryScreenHasOneAndItShowsTheScreen) {
  ASSERT_EQ(pictures_->size(), 9u);
  for (const Picture& picture : *pictures_) {
    SCOPED_TRACE(std::string(picture.name));
    const std::filesystem::path file = PICTURES / (std::string(picture.name) + ".ans");
    ASSERT_TRUE(std::filesystem::exists(file)) << file << " is missing: make screenshots";
    const std::string art = read_bytes(file);
    EXPECT_EQ(differences(picture.cells, replay(art)), "")
        << file << " is not the screen the program shows now: make screenshots";
    EXPECT_EQ(art, ansi_art(picture.cells)) << file << ": make screenshots";
  }
}

TEST_F(CommittedPicture, EveryScreenHasItsPngOfTwentyFiveRows) {
  for (const Picture& picture : *pictures_) {
    SCOPED_TRACE(std::string(picture.name));
    const std::filesystem::path file = PICTURES / (std::string(picture.name) + ".png");
    const std::string png = read_bytes(file);
    ASSERT_GE(png.size(), 24u) << file << " is missing: make screenshots";
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    auto be32 = [&](size_t at) {
      uint32_t v = 0;
      for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(png[at + i]);
      return v;
    };
    // The PC's 8x16 font: 80 columns of 8 pixels, 25 rows of 16.
    EXPECT_EQ(be32(16), 640u);
    EXPECT_EQ(be32(20), 400u);
  }
}

TEST_F(CommittedPicture, ScreensShowWhatTheirNamesSay) {
  auto find = [&](std::string_view name) -> const TextScreen& {
    for (const Picture& p : *pictures_)
      if (p.name == name) return p.cells;
    throw std::runtime_error("no picture " + std::string(name));
  };
  // Each menu picture has its own entry's left mark in the highlight colour.
  const std::pair<std::string_view, int> menus[] = {
      {"menu-writer", 16}, {"menu-courier", 17}, {"menu-site", 18}};
  for (const auto& [name, row] : menus)
    for (int r = 16; r <= 18; ++r)
      EXPECT_EQ(fg_of(find(name)[cell_index(19, r)].attr), r == row ? 10 : 2) << name << r;
  // Each form picture has its first answer at the first question.
  struct Answer {
    std::string_view name;
    int x, y;
    std::string_view text;
  };
  const Answer first_answers[] = {{"form-writer", 20, 13, "Dana Whitfield"},
                                  {"form-courier", 20, 13, "Rafael Ortega"},
                                  {"form-site-1", 20, 13, "Lena Marsh"},
                                  {"form-site-2", 21, 13, "4"}};
  for (const Answer& a : first_answers) {
    std::string shown;
    for (size_t i = 0; i < a.text.size(); ++i)
      shown += static_cast<char>(find(a.name)[cell_index(a.x + static_cast<int>(i), a.y)].ch);
    EXPECT_EQ(shown, a.text) << a.name;
  }
  // The wave runs in dark grey with one light-green letter.
  int green = 0;
  for (int x = 32; x <= 50; ++x) {
    const ScreenCell& c = find("joining")[cell_index(x, 24)];
    if (fg_of(c.attr) != 10) continue;
    ++green;
    EXPECT_NE(c.ch, ' ') << "the light-green step falls on a blank";
  }
  EXPECT_EQ(green, 1);
  // The credit in white.
  EXPECT_EQ(find("credit")[cell_index(60, 18)].attr & 0x0F, 15);
}

}  // namespace
}  // namespace vorla::screens
