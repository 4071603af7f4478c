// Cell-by-cell checks of the six screen images against their layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "images/crunch.h"
#include "images/encode.h"
#include "images/images.h"

namespace vorla {
namespace {

// What the screen showed before a paint.
constexpr ScreenCell BEFORE{0xB1, 0x4E};

// The screen is first filled with BEFORE, an unusual glyph and attribute, so a cell the images
// never wrote can be told apart from a blank they did write. Images are painted in list order, so
// later ones overwrite earlier ones.
TextScreen painted(std::initializer_list<const CrunchedImage*> images) {
  TextScreen screen;
  screen.fill(BEFORE);
  for (const CrunchedImage* image : images) paint_image(screen, *image);
  return screen;
}

// Columns and rows are counted from 1, as every loop in this file uses them.
const ScreenCell& at(const TextScreen& screen, int col, int row) {
  return screen[cell_index(col, row)];
}

std::vector<uint8_t> cp437(std::string_view utf8) {
  std::vector<uint8_t> codes;
  // Each UTF-8 code point becomes one CP437 byte, so a multi-byte glyph such as "─" takes one
  // cell.
  while (!utf8.empty())
    codes.push_back(static_cast<uint8_t>(glyph_to_cp437(art_detail::take_code_point(utf8))));
  return codes;
}

std::string repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Gives "(col,row)" for failure messages.
std::string where(int col, int row) {
  return "(" + std::to_string(col) + "," + std::to_string(row) + ")";
}

// The text of a row from `first` up to the last cell the paint wrote.
std::string row_text(const TextScreen& screen, int row, int first) {
  // The scan starts at the last column and walks left past untouched cells. If the whole row from
  // first onward is untouched, last ends at first - 1 and the text is empty.
  int last = SCREEN_COLS;
  while (last >= first && at(screen, last, row) == BEFORE) --last;
  std::string text;
  for (int col = first; col <= last; ++col) text += static_cast<char>(at(screen, col, row).ch);
  return text;
}

// What a layout says of every cell of the screen: named cells with their
// character and colour, blanks elsewhere up to the end of each row, and
// nothing written right of that. Cells drawn freely (logos) are left to
// their own checks.
class Layout {
 public:
  // col advances once per glyph. A later call for the same cell replaces the earlier expectation.
  // The menu test relies on this when it sets "/" at (39,16), because the entry "VORLA
  // WRITER/SUPPLIER FORM" starts at column 27 and its twelfth character after the start falls on
  // 39.
  Layout& text(int col, int row, std::string_view utf8, int fg) {
    for (uint8_t ch : cp437(utf8)) named_[cell_index(col++, row)] = ScreenCell{ch, uint8_t(fg)};
    return *this;
  }
  // Up to last_col, a row's cells that are not named must be blank. Past it they must be
  // untouched. A row that never gets an extent keeps 0, so only its named cells may be written.
  Layout& extent(int row, int last_col) {
    last_[row] = last_col;
    return *this;
  }
  // Free cells are skipped by check entirely and left to check_drawing or to tests of their own.
  Layout& free(int row, int first_col, int last_col) {
    for (int col = first_col; col <= last_col; ++col) free_.insert(cell_index(col, row));
    return *this;
  }

  // faults sits in the inner loop's condition, so after ten failures every remaining row ends at
  // once and the output stays short.
  void check(const TextScreen& screen) const {
    int faults = 0;
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
      for (int col = 1; col <= SCREEN_COLS && faults < 10; ++col) {
        const int i = cell_index(col, row);
        if (free_.count(i) != 0) continue;
        const ScreenCell& got = screen[i];
        const auto named = named_.find(i);
        bool good;
        std::string want;
        // A named non-blank cell must match both character and attribute exactly.
        if (named != named_.end() && named->second.ch != ' ') {
          good = got == named->second;
          want = "char " + std::to_string(named->second.ch) + " colour " +
                 std::to_string(named->second.attr);
        } else if (named != named_.end() || col <= last_[row]) {
          good = got.ch == ' ' && bg_of(got.attr) == 0 && !blink_of(got.attr);
          want = "a blank";
        } else {
          good = got == BEFORE;
          want = "nothing written";
        }
        if (!good) {
          ++faults;
          ADD_FAILURE() << where(col, row) << ": want " << want << ", got char " << +got.ch
                        << " attribute " << +got.attr;
        }
      }
    }
  }

 private:
  std::map<int, ScreenCell> named_;
  // Indexed directly by row number 1..SCREEN_ROWS, which is why it has one extra slot.
  std::array<int, SCREEN_ROWS + 1> last_{};
  std::set<int> free_;
};

// Columns of a row drawn freely.
struct FreeArea {
  int row;
  int first_col;
  int last_col;
};

// Every drawn cell of the areas is one of `glyphs` in one of `colours`.
void check_drawing(const TextScreen& screen, std::initializer_list<FreeArea> areas,
                   std::string_view glyphs, std::set<int> colours) {
  // A cell counts as drawn unless it is untouched or a space. Its attribute must equal one of the
  // listed values exactly, so background and blink bits must match too.
  const std::vector<uint8_t> allowed = cp437(glyphs);
  for (const FreeArea& area : areas) {
    for (int col = area.first_col; col <= area.last_col; ++col) {
      const ScreenCell& cell = at(screen, col, area.row);
      if (cell == BEFORE || cell.ch == ' ') continue;
      EXPECT_NE(std::find(allowed.begin(), allowed.end(), cell.ch), allowed.end())
          << where(col, area.row) << " char " << +cell.ch;
      EXPECT_TRUE(colours.count(cell.attr) != 0) << where(col, area.row) << " attr " << +cell.attr;
    }
  }
}

// The menu.

struct MenuEntry {
  int row;
  int text_col;
  std::string_view text;
};

// For each entry the dots fill the gaps on both sides of the text. For the first entry, 27-21 = 6
// dots cover columns 21..26, the text ends before 27+26 = 53, and 60-53 = 7 dots cover 53..59 up
// to the "[" at 60.
constexpr MenuEntry MENU_ENTRIES[] = {
    {16, 27, "VORLA WRITER/SUPPLIER FORM"},
    {17, 31, "VORLA COURIER FORM"},
    {18, 26, "VORLA DISTRIBUTION SITE FORM"},
};

// Foreground numbers of the standard 16-colour text palette, on a black background.
constexpr int BLUE = 1, GREEN = 2, MAGENTA = 5, LIGHT_GREEN = 10, LIGHT_MAGENTA = 13, WHITE = 15;

TEST(MenuScreen, MatchesItsLayout) {
  Layout layout;
  // The top of the box leaves columns 3, 5, 74 and 76 unnamed. With the extent at 77 those gaps
  // must be written blanks.
  layout.text(2, 11, "┌", BLUE).text(4, 11, "─", BLUE).text(6, 11, repeat("-", 68), BLUE);
  layout.text(75, 11, "-", BLUE).text(77, 11, "┐", BLUE).extent(11, 77);
  // The spaces inside the brackets are named blanks, so they must be written, but their colour is
  // not checked.
  layout.text(2, 12, "|", BLUE).text(32, 12, "[    ", LIGHT_GREEN).text(37, 12, "VORLA", GREEN);
  layout.text(42, 12, "    ]", LIGHT_GREEN).text(77, 12, "|", BLUE).extent(12, 77);
  layout.text(2, 13, "└", BLUE).text(4, 13, "-", BLUE).text(6, 13, repeat("-", 68), BLUE);
  layout.text(75, 13, "-", BLUE).text(77, 13, "┘", BLUE).extent(13, 77);

  for (const MenuEntry& entry : MENU_ENTRIES) {
    const int text_end = entry.text_col + static_cast<int>(entry.text.size());
    layout.text(18, entry.row, "[", LIGHT_GREEN).text(19, entry.row, "X", GREEN);
    layout.text(20, entry.row, "]", LIGHT_GREEN);
    layout.text(21, entry.row, repeat(".", entry.text_col - 21), GREEN);
    layout.text(entry.text_col, entry.row, entry.text, GREEN);
    layout.text(text_end, entry.row, repeat(".", 60 - text_end), GREEN);
    layout.text(60, entry.row, "[", LIGHT_GREEN).text(61, entry.row, "X", GREEN);
    layout.text(62, entry.row, "]", LIGHT_GREEN).extent(entry.row, 62);
  }
  layout.text(39, 16, "/", LIGHT_GREEN);  // the one light green cell of the entry texts

  // Row 21 has blanks at columns 20-21, 24-25, 27-53, 55-56 and 59-60 between its named pieces.
  // The extent of 78 makes the paint write them.
  layout.text(1, 21, "/" + repeat("-", 18), BLUE).text(22, 21, "--", BLUE);
  layout.text(26, 21, "·", BLUE).text(54, 21, "·", BLUE).text(57, 21, "--", BLUE);
  layout.text(61, 21, repeat("-", 17) + "\\", BLUE).extent(21, 78);
  layout.text(1, 22, "\\" + repeat("-", 76) + "/", BLUE).extent(22, 78);
  layout.text(5, 23, "`" + repeat("-", 68) + "'", BLUE).extent(23, 74);

  const struct {
    int col;
    std::string_view text;
    int fg;
  } key_help[] = {
      {19, "▲", LIGHT_GREEN},     {20, "/", GREEN},           {21, "▼ Up", LIGHT_GREEN},
      {25, "/", GREEN},           {26, "Down ", LIGHT_GREEN}, {31, "-[", GREEN},
      {33, "Enter", LIGHT_GREEN}, {38, "]- ", GREEN},         {41, "Selects ", LIGHT_GREEN},
      {49, "-[", GREEN},          {51, "ESC", LIGHT_GREEN},   {54, "]- ", GREEN},
      {57, "Quits", LIGHT_GREEN},
  };
  for (const auto& key : key_help) layout.text(key.col, 24, key.text, key.fg);
  layout.extent(24, 61);

  // The logo rows are skipped whole here. The next test checks their glyphs, colours and bounds.
  for (int row = 4; row <= 9; ++row) layout.free(row, 1, SCREEN_COLS);  // the logo
  layout.check(painted({&MENU_SCREEN}));
}

TEST(MenuScreen, LogoStaysInItsBoxWithItsGlyphsAndColours) {
  const TextScreen screen = painted({&MENU_SCREEN});
  // The drawing must stay within columns 9-70 and use only these glyphs in the two magentas.
  check_drawing(screen, {{4, 9, 70}, {5, 9, 70}, {6, 9, 70}, {7, 9, 70}, {8, 9, 70}, {9, 9, 70}},
                "_|/\\.`'-∙", {MAGENTA, LIGHT_MAGENTA});
  std::set<int> colours;
  // first starts at the widest value and last at 0, so min and max over rows 5-9 find their true
  // outer columns.
  int top_first = 0, top_last = 0, first = SCREEN_COLS, last = 0;
  for (int row = 4; row <= 9; ++row) {
    int row_first = 0, row_last = 0;
    for (int col = 1; col <= SCREEN_COLS; ++col) {
      const ScreenCell& cell = at(screen, col, row);
      if (col < 9) {
        EXPECT_EQ(cell.ch, ' ') << where(col, row);
      }
      if (col > 70) {
        EXPECT_EQ(cell, BEFORE) << where(col, row);
      }
      if (cell == BEFORE || cell.ch == ' ') continue;
      if (row_first == 0) row_first = col;
      row_last = col;
      colours.insert(cell.attr);
    }
    // A row with nothing drawn would leave row_first at 0 and spoil the width comparison, so the
    // test stops there.
    ASSERT_NE(row_first, 0) << "logo row " << row << " is empty";
    if (row == 4) {
      top_first = row_first;
      top_last = row_last;
    } else {
      first = std::min(first, row_first);
      last = std::max(last, row_last);
    }
  }
  // Both sides are strict: the top row must start right of the lower rows' leftmost cell and end
  // left of their rightmost one.
  EXPECT_GT(top_first, first) << "the top row is narrower than the rest";
  EXPECT_LT(top_last, last) << "the top row is narrower than the rest";
  EXPECT_EQ(colours, (std::set<int>{MAGENTA, LIGHT_MAGENTA}));
}

// The form pages.

struct Question {
  int row;
  std::string_view label;
  int bracket;       // column of "[", or 0 without an input area
  std::string area;  // as drawn from "["
  int input;         // column of the input position, or 0 for a heading
};

// count is the number of dots, so dots(2) is "[..]", four cells.
std::string dots(int count) { return "[" + std::string(count, '.') + "]"; }

const std::vector<Question> PERSONAL = {
    {13, "Real Full Name", 19, dots(28), 20},
    {14, "Handle", 11, dots(25), 12},
    {15, "Age", 8, dots(2), 9},
    {16, "Voice #", 12, "[(...)...-....]", 14},
    {17, "City/State", 15, "[............../..............]", 16},
};
const std::vector<Question> COMPUTER = {
    {18, "Computer", 13, dots(13), 14},
    {19, "Group Affils", 17, dots(55), 18},
};

// Parts are joined in the order given, so rows stay in the order the form draws them.
std::vector<Question> join(std::initializer_list<std::vector<Question>> parts) {
  std::vector<Question> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

struct FormPage {
  const char* name;
  const CrunchedImage* image;
  std::string_view title;
  std::vector<Question> questions;
  friend void PrintTo(const FormPage& c, std::ostream* os) { *os << c.name; }
};

const FormPage FORM_PAGES[] = {
    {"Writer", &WRITER_FORM_SCREEN, "VORLA WRITER / SUPPLIER FORM",
     join({PERSONAL,
           COMPUTER,
           {{20, "Board Referances :", 0, "", 0},
            {21, "1.", 0, "", 7},
            {22, "2.", 0, "", 7},
            {23, "3.", 0, "", 7},
            {24, "What can you supply a week", 31, dots(41), 32}}})},
    {"Courier", &COURIER_FORM_SCREEN, "VORLA COURIER FORM",
     join({PERSONAL,
           {{18, "How many data lines do you have", 36, dots(2), 37},
            {19, "Modem Type/Speed/Class", 27, dots(45), 28},
            {20, "Will you Call LD Every Day", 31, dots(1), 32},
            {21, "User Referances", 0, "", 0},
            {22, "1.", 0, "", 7},
            {23, "2.", 0, "", 7},
            {24, "Phreak Calls", 17, dots(1), 18}}})},
    {"Site1", &SITE_FORM_SCREEN_1, "VORLA DISTRIBUTION SITE FORM",
     join({PERSONAL,
           COMPUTER,
           {{20, "User Referances:", 0, "", 0},
            {21, "1.", 0, "", 7},
            {22, "2.", 0, "", 7},
            {23, "3.", 0, "", 7},
            {24, "Name of BBS", 16, dots(38), 17}}})},
    {"Site2",
     &SITE_FORM_SCREEN_2,
     "VORLA DISTRIBUTION SITE FORM",
     {{13, "Number of Nodes", 20, dots(2), 21},
      {14, "Megs On-Line", 17, dots(5), 18},
      {15, "Modem Type/Speed", 21, dots(11), 22},
      {16, "Number of Users", 20, dots(5), 21},
      {17, "Percent LD", 15, dots(3), 16},
      {18, "Software", 13, dots(12), 14},
      {19, "Do you Carry :", 0, "", 0},
      // Row 20: four one-dot areas, each with its label right of it.
      {20, "", 4, dots(1), 5},
      {20, "", 14, dots(1), 15},
      {20, "", 22, dots(1), 23},
      {20, "", 34, dots(1), 35},
      {21, "Networks", 13, dots(56), 14},
      {22, "Board Affils / Comments", 28, dots(41), 29},
      {23, "", 4, dots(65), 5},
      {24, "", 4, dots(65), 5}}},
};

class FormScreenTest : public testing::TestWithParam<FormPage> {};

TEST_P(FormScreenTest, MatchesItsLayout) {
  const FormPage& page = GetParam();
  Layout layout;
  // Columns 16-57 of row 3 are left free for the top of the logo. With the extent at 77, column 78
  // of row 3 must stay untouched.
  layout.text(2, 3, repeat("_", 14), WHITE).free(3, 16, 57).text(58, 3, repeat("_", 20), WHITE);
  layout.extent(3, 77);
  for (int row = 4; row <= 25; ++row)
    layout.text(1, row, "|", WHITE).text(78, row, "|", WHITE).extent(row, 78);
  for (int row = 4; row <= 8; ++row) layout.free(row, 16, 59);  // the logo
  // The 24 glyphs fill columns 16-39. Columns 40-41 hold the logo's lowest stroke, "───∙-[" fills
  // 42-47, the tag takes 48-55 and "]-∙" ends at 58.
  layout.text(16, 9, "∙- - ── ──── ─ ─── ── ──", WHITE).free(9, 40, 41);
  layout.text(42, 9, "───∙-[", WHITE).free(9, 48, 55).text(56, 9, "]-∙", WHITE);
  layout.text(20, 10, page.title, WHITE);
  layout.text(2, 11, repeat("_", 76), WHITE).text(2, 25, repeat("_", 76), WHITE);

  if (std::string_view(page.name) == "Site2") {
    // These labels sit right of the four one-dot areas of row 20, at bracket + 4: "[.]" at 4-6, a
    // blank at 7, "Warez" at 8.
    layout.text(8, 20, "Warez", WHITE).text(18, 20, "H/P", WHITE);
    layout.text(26, 20, "Console", WHITE).text(38, 20, "PD", WHITE);
  }
  for (const Question& q : page.questions) {
    layout.text(4, q.row, q.label, WHITE);
    // Dots are green and every other area character is light green: brackets, parentheses, the
    // slash, the hyphen. A heading's area is empty and adds nothing.
    for (std::size_t i = 0; i < q.area.size(); ++i) {
      const char ch = q.area[i];
      layout.text(q.bracket + static_cast<int>(i), q.row, std::string(1, ch),
                  ch == '.' ? GREEN : LIGHT_GREEN);
    }
  }
  layout.check(painted({page.image}));
}

TEST_P(FormScreenTest, InputPositionsAreTheFirstDotOfEachArea) {
  const FormPage& page = GetParam();
  const TextScreen screen = painted({page.image});
  for (const Question& q : page.questions) {
    if (q.input == 0) continue;
    const ScreenCell& input = at(screen, q.input, q.row);
    const ScreenCell& left = at(screen, q.input - 1, q.row);
    // On a numbered line, column 7 and the column left of it must be blank and the '.' of the
    // number must be two columns left.
    if (q.bracket == 0) {
      // A numbered line: the answer goes one blank right of the number.
      EXPECT_EQ(input.ch, ' ') << where(q.input, q.row);
      EXPECT_EQ(left.ch, ' ') << where(q.input - 1, q.row);
      EXPECT_EQ(at(screen, q.input - 2, q.row).ch, '.') << where(q.input - 2, q.row);
      continue;
    }
    EXPECT_EQ(input, (ScreenCell{'.', GREEN})) << where(q.input, q.row);
    // The cell left of the input is the opening bracket, or "(" where the area starts with a
    // parenthesis.
    EXPECT_TRUE(left == (ScreenCell{'[', LIGHT_GREEN}) || left == (ScreenCell{'(', LIGHT_GREEN}))
        << where(q.input - 1, q.row);
    // This checks the table against itself. For the voice number, 12 plus the first dot's offset 2
    // must equal 14.
    EXPECT_EQ(q.bracket + static_cast<int>(q.area.find('.')), q.input) << where(q.input, q.row);
  }
}

TEST_P(FormScreenTest, LogoAndTagStayInTheirPlaces) {
  const TextScreen screen = painted({GetParam().image});
  // Row 3 is checked only to column 57, because the underscores start at 58.
  check_drawing(screen,
                {{3, 16, 57}, {4, 16, 59}, {5, 16, 59}, {6, 16, 59}, {7, 16, 59}, {8, 16, 59}},
                "_|/\\", {WHITE});
  for (int row = 3; row <= 8; ++row) {
    for (int col = 16; col <= (row == 3 ? 57 : 59); ++col)
      ASSERT_NE(at(screen, col, row), BEFORE) << where(col, row) << " is not written";
    // row_text starts at column 16, so its first 42 characters cover columns 16-57.
    EXPECT_NE(row_text(screen, row, 16).substr(0, 42).find_first_of("_|/\\"), std::string::npos)
        << "logo row " << row;
  }
  for (int col : {40, 41}) {
    const ScreenCell& stroke = at(screen, col, 9);
    EXPECT_NE(std::string_view("_|/\\").find(static_cast<char>(stroke.ch)), std::string::npos)
        << where(col, 9) << " is the logo's lowest stroke";
    EXPECT_EQ(stroke.attr, WHITE);
  }
  // The tag: five letter-like glyphs, an apostrophe and a two-digit year.
  for (int col = 48; col <= 55; ++col) EXPECT_EQ(at(screen, col, 9).attr, WHITE) << where(col, 9);
  for (int col = 48; col <= 52; ++col) EXPECT_GE(at(screen, col, 9).ch, 128) << where(col, 9);
  EXPECT_EQ(at(screen, 53, 9).ch, '\'');
  // The tag's characters are only checked by kind, never by value.
  for (int col : {54, 55}) EXPECT_TRUE(std::isdigit(at(screen, col, 9).ch)) << where(col, 9);
}

INSTANTIATE_TEST_SUITE_P(Images, FormScreenTest, testing::ValuesIn(FORM_PAGES),
                         [](const testing::TestParamInfo<FormPage>& p) {
                           return std::string(p.param.name);
                         });

TEST(FormScreens, SecondSitePageCoversTheFirst) {
  // Painting the second page over the first must give the same screen as the second alone. So
  // every cell the first page writes is also written by the second.
  const TextScreen over = painted({&SITE_FORM_SCREEN_1, &SITE_FORM_SCREEN_2});
  EXPECT_EQ(over, painted({&SITE_FORM_SCREEN_2}));
  // Column 78 of row 3 is outside both pages, so it stays as before.
  EXPECT_EQ(at(over, 78, 3), BEFORE);
}

// The joining screen.

TEST(JoiningScreen, MatchesItsLayout) {
  Layout layout;
  // The banner box is 41 columns wide: underscores on row 3, bars at 1 and 41 on rows 4-7, and "`"
  // and "'" closing row 8.
  layout.text(2, 3, repeat("_", 39), WHITE).extent(3, 40);
  for (int row = 4; row <= 7; ++row)
    layout.text(1, row, "|", WHITE).free(row, 2, 40).text(41, row, "|", WHITE).extent(row, 41);
  layout.text(1, 8, "`", WHITE).free(8, 2, 40).text(41, 8, "'", WHITE).extent(8, 41);

  const struct {
    int row;
    int col;
    std::string_view text;
  } lines[] = {
      {9, 2, "JOiNiNG"},
      {11, 2, "if you are interested in joining VORLA"},
      {12, 2, "as a Site/Writer/Etc.."},
      {15, 2, "A senior Member will contact you within"},
      {16, 2, "24 Hrs..."},
      {19, 1, "REMEMBER:"},
      {20, 1, "All vorla text is for entertainment only.. NEVER try to do any of the"},
      {21, 1, "things that are written in vorla text!"},
  };
  // Each line's extent ends at its last character, so nothing may be written after it. Rows with
  // no line and no extent must stay untouched.
  for (const auto& line : lines) {
    layout.text(line.col, line.row, line.text, WHITE);
    layout.extent(line.row, line.col + static_cast<int>(line.text.size()) - 1);
  }
  // The contact rows are left to the next test, which checks their shape rather than their text.
  layout.free(13, 1, SCREEN_COLS).free(14, 1, SCREEN_COLS);  // the contact lines
  layout.check(painted({&JOINING_SCREEN}));
}

TEST(JoiningScreen, ContactLinesNameABoardANumberAndAHandle) {
  const TextScreen screen = painted({&JOINING_SCREEN});
  for (int row : {13, 14}) {
    // Column 1 must be a written blank in white, the same attribute as the text after it.
    EXPECT_EQ(at(screen, 1, row), (ScreenCell{' ', WHITE}));
    const std::string text = row_text(screen, row, 2);
    EXPECT_LE(1 + static_cast<int>(text.size()), IMAGE_COLS) << "row " << row;
    for (std::size_t i = 0; i < text.size(); ++i)
      EXPECT_EQ(at(screen, 2 + static_cast<int>(i), row).attr, WHITE);
  }
  const std::string call = row_text(screen, 13, 2);
  // This guard keeps the substr calls below inside the string. "Call ? at ? and" is 15 characters,
  // so a longer line has room for a non-empty board and number.
  ASSERT_GT(call.size(), std::string_view("Call ? at ? and").size()) << call;
  EXPECT_EQ(call.substr(0, 5), "Call ");
  EXPECT_NE(call.find(" at "), std::string::npos) << call;
  EXPECT_EQ(call.substr(call.size() - 4), " and");
  EXPECT_NE(call.find_first_of("0123456789"), std::string::npos) << call;

  const std::string message = row_text(screen, 14, 2);
  const std::string_view lead = "leave a message to ";
  // The line must be longer than the lead plus the five dots, so a handle of at least one
  // character sits between them. Index size - 6 is then the handle's last character.
  ASSERT_GT(message.size(), lead.size() + 5) << message;
  EXPECT_EQ(message.substr(0, lead.size()), lead);
  EXPECT_EQ(message.substr(message.size() - 5), ".....");
  const char handle_end = message[message.size() - 6];
  EXPECT_TRUE(handle_end != '.' && handle_end != ' ') << message;
}

TEST(JoiningScreen, BannerIsDrawnWithItsGlyphs) {
  const TextScreen screen = painted({&JOINING_SCREEN});
  // The banner may use only these glyphs in white.
  check_drawing(screen, {{4, 2, 40}, {5, 2, 40}, {6, 2, 40}, {7, 2, 40}, {8, 2, 40}}, "_|/\\`-'",
                {WHITE});
  int hyphens = 0;
  for (int col = 2; col <= 40; ++col) {
    // Every column of the bottom row from 2 to 40 must be drawn.
    EXPECT_NE(at(screen, col, 8).ch, ' ') << where(col, 8) << ": the bottom row is unbroken";
    hyphens += at(screen, col, 8).ch == '-';
  }
  EXPECT_GT(hyphens, 0);
  for (int row = 4; row <= 7; ++row)
    EXPECT_NE(row_text(screen, row, 2).substr(0, 39).find_first_not_of(' '), std::string::npos)
        << "banner row " << row << " is empty";
}

}  // namespace
}  // namespace vorla
