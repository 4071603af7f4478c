/*
 * Checks the image encoder four ways. Glyphs map to CP437 codes. Small pictures crunch to the
 * exact byte streams the format's rules give. Malformed drawings are refused by draw_grid. Each
 * stored screen image, painted and crunched again, gives back its own bytes. Every crunch goes
 * through the local helper, which draws an ArtPiece into an ArtGrid and lets crunch_grid size its
 * output before writing it.
 */
#include "images/encode.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "images/crunch.h"
#include "images/images.h"

namespace vorla {
namespace {

// crunch_grid is called twice. The first call, with a null buffer, gives the length. The second
// fills a vector of exactly that length.
std::vector<uint8_t> crunch(const ArtGrid& grid) {
  std::vector<uint8_t> bytes(crunch_grid(grid, nullptr));
  crunch_grid(grid, bytes.data());
  return bytes;
}

// A single piece is drawn as a one-element grid, so each case below is one picture with its colour
// mask.
std::vector<uint8_t> crunch(const ArtPiece& piece) { return crunch(draw_grid(std::array{piece})); }

struct GlyphCase {
  std::u32string_view glyph;
  int code;
};

TEST(GlyphToCp437, GivesTheCodesOfTheDrawnGlyphs) {
  // CP437 codes for box, dot, check and arrow glyphs. -1 marks a code point with no CP437 glyph,
  // such as the euro sign or a control character.
  const GlyphCase cases[] = {
      {U"A", 'A'}, {U"~", '~'}, {U"─", 196}, {U"∙", 249}, {U"·", 250},
      {U"┌", 218}, {U"┘", 217}, {U"■", 254}, {U"√", 251}, {U"▲", 30},
      {U"▼", 31},  {U"☺", 1},   {U"⌂", 127}, {U"€", -1},  {U"\u0007", -1},
  };
  for (const GlyphCase& c : cases)
    EXPECT_EQ(glyph_to_cp437(c.glyph[0]), c.code) << static_cast<uint32_t>(c.glyph[0]);
}

struct CrunchCase {
  std::string name;
  std::string_view picture;
  std::string_view colours;
  std::vector<uint8_t> bytes;
  // Lets gtest print only the case name, not the byte vector.
  friend void PrintTo(const CrunchCase& c, std::ostream* os) { *os << c.name; }
};

class CrunchTest : public testing::TestWithParam<CrunchCase> {};

TEST_P(CrunchTest, FollowsTheRules) {
  const CrunchCase& c = GetParam();
  EXPECT_EQ(crunch(ArtPiece{.picture = c.picture, .colours = c.colours}), c.bytes);
}

// In these cases every stream starts with the first drawn colour and then 16, and every row ends
// in 24. Blanks are plain up to two and a 25 run from three, stored as the count minus one, so
// three blanks give 25, 2. Equal characters are plain up to three and a 26 run from four, so four
// dashes give 26, 3, '-'. A colour byte comes before a drawn cell only when its colour differs
// from the last drawn one. Glyphs whose code is below 32 are always written as 26, 0, code.
INSTANTIATE_TEST_SUITE_P(
    Crunch, CrunchTest,
    testing::Values(
        CrunchCase{"StartsWithTheFirstColourOnBlack", "ab\n", "77\n", {7, 16, 'a', 'b', 24}},
        // A block's opening newline is not a row: these are three rows.
        CrunchCase{"EmptyRowsAreALineAdvance", "\n\nx\n\n", "\n\n2\n\n", {2, 16, 24, 'x', 24, 24}},
        CrunchCase{"TrailingBlanksAreNotStored", "x    \n", "1\n", {1, 16, 'x', 24}},
        CrunchCase{"TwoBlanksArePlain", "  x\n", "  1\n", {1, 16, ' ', ' ', 'x', 24}},
        CrunchCase{"ThreeBlanksAreARun", "   x\n", "   1\n", {1, 16, 25, 2, 'x', 24}},
        CrunchCase{"ThreeEqualCharactersArePlain", "---\n", "111\n", {1, 16, '-', '-', '-', 24}},
        CrunchCase{"FourEqualCharactersAreARun", "----\n", "1111\n", {1, 16, 26, 3, '-', 24}},
        CrunchCase{"ARunKeepsToOneColour", "----\n", "1122\n", {1, 16, '-', '-', 2, '-', '-', 24}},
        CrunchCase{"ColourCodeOnlyWhereItChanges",
                   "ab\ncd\n",
                   "AA\nA2\n",
                   {10, 16, 'a', 'b', 24, 'c', 2, 'd', 24}},
        CrunchCase{
            "BlanksNeverChangeTheColour", "a   b\n", "A...2\n", {10, 16, 'a', 25, 2, 2, 'b', 24}},
        CrunchCase{"GlyphsBelow32AreOneCellRuns",
                   "▲/▼\n",
                   "A2A\n",
                   {10, 16, 26, 0, 30, 2, '/', 10, 26, 0, 31, 24}},
        CrunchCase{"CodePage437GlyphsArePlainBytes", "┌─∙\n", "111\n", {1, 16, 218, 196, 249, 24}}),
    [](const testing::TestParamInfo<CrunchCase>& p) { return p.param.name; });

TEST(Crunch, FramedRowsGetTheSideBars) {
  // A framed row gets a bar, its content, padding and a closing bar. Here the content "  Age"
  // takes 5 cells and the run 25, 70 adds 71 blanks, so 76 cells lie between the bars. Trailing
  // blanks are stored here, though an unframed row drops them.
  const auto bytes = crunch(ArtPiece{.picture = "  Age\n", .colour = 15, .framed = true});
  EXPECT_EQ(bytes, (std::vector<uint8_t>{15, 16, '|', ' ', ' ', 'A', 'g', 'e', 25, 70, '|', 24}));
}

struct BadDrawingCase {
  std::string name;
  ArtPiece piece;
  friend void PrintTo(const BadDrawingCase& c, std::ostream* os) { *os << c.name; }
};

class BadDrawingTest : public testing::TestWithParam<BadDrawingCase> {};

TEST_P(BadDrawingTest, IsRefused) {
  // Every case here must make draw_grid throw BadDrawing before any crunching.
  EXPECT_THROW(draw_grid(std::array{GetParam().piece}), art_detail::BadDrawing);
}

INSTANTIATE_TEST_SUITE_P(
    Crunch, BadDrawingTest,
    testing::Values(
        BadDrawingCase{"MaskShorterByARow", {.picture = "a\nb\n", .colours = "1\n"}},
        BadDrawingCase{"DrawnCellWithoutColour", {.picture = "ab\n", .colours = "1\n"}},
        BadDrawingCase{"ColourForABlank", {.picture = "a b\n", .colours = "111\n"}},
        BadDrawingCase{"ColourPastTheRow", {.picture = "a\n", .colours = "11\n"}},
        BadDrawingCase{"NotAColour", {.picture = "a\n", .colours = "x\n"}},
        BadDrawingCase{"NoColourAtAll", {.picture = "a\n"}},
        BadDrawingCase{"GlyphOutsideCodePage437", {.picture = "€\n", .colour = 1}},
        BadDrawingCase{"RowWiderThanTheScreen",
                       {.picture = std::string_view{"0123456789012345678901234567890123456789"
                                                    "01234567890123456789012345678901234567890\n"},
                        .colour = 1}},
        BadDrawingCase{"FramedRowWiderThanTheFrame",
                       {.picture = std::string_view{"0123456789012345678901234567890123456789"
                                                    "0123456789012345678901234567890123456\n"},
                        .colour = 1,
                        .framed = true}}),
    [](const testing::TestParamInfo<BadDrawingCase>& p) { return p.param.name; });

struct NamedImage {
  const char* name;
  const CrunchedImage* image;
  friend void PrintTo(const NamedImage& c, std::ostream* os) { *os << c.name; }
};

// The six stored screens, each checked by the round-trip test below.
const NamedImage SCREENS[] = {
    {"Menu", &MENU_SCREEN},
    {"WriterForm", &WRITER_FORM_SCREEN},
    {"CourierForm", &COURIER_FORM_SCREEN},
    {"SiteForm1", &SITE_FORM_SCREEN_1},
    {"SiteForm2", &SITE_FORM_SCREEN_2},
    {"Joining", &JOINING_SCREEN},
};

class ScreenImageTest : public testing::TestWithParam<NamedImage> {};

// Decoding an image and crunching what it drew gives the image back: every
// image is stored the way the cruncher stores a screen.
TEST_P(ScreenImageTest, CrunchesBackToItself) {
  const CrunchedImage& image = *GetParam().image;
  TextScreen screen;
  // The screen starts as blanks in attribute 0x07, so the round trip sees only what paint_image
  // wrote over them.
  screen.fill(ScreenCell{' ', 0x07});
  paint_image(screen, image);
  const std::vector<uint8_t> again = crunch(grid_of_screen(screen, 3, IMAGE_ROWS));
  // The crunch of the painted screen must equal the stored bytes exactly, byte for byte and at the
  // same length.
  EXPECT_EQ(again, std::vector<uint8_t>(image.bytes, image.bytes + image.length));
}

INSTANTIATE_TEST_SUITE_P(Images, ScreenImageTest, testing::ValuesIn(SCREENS),
                         [](const testing::TestParamInfo<NamedImage>& p) {
                           return std::string(p.param.name);
                         });

}  // namespace
}  // namespace vorla
