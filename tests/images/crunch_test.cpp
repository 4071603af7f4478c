/*
 * Tests uncrunch_image, which decodes a byte-coded image into TextScreen cells, starting from a
 * destination cell index. Each case fills the screen with BEFORE, decodes from a buffer of exactly
 * the image's size, and compares every cell against the listed runs. Any cell that no run names
 * must still hold BEFORE, so a stray write shows up as a failure.
 */
#include "images/crunch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace vorla {
namespace {

// What the screen showed before a paint.
constexpr ScreenCell BEFORE{0xB1, 0x4E};

// `count` cells of `cell` from cell index `first` on.
struct CellRun {
  int first;
  int count;
  ScreenCell cell;
};

struct DecodeCase {
  std::string name;
  std::vector<uint8_t> image;
  uint16_t destination;
  uint16_t byte_count;
  std::vector<CellRun> drawn;  // in order: a later run overwrites an earlier one
  friend void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }
};

// The image bytes live in a buffer of exactly their size, so that a read past
// the end shows under the address sanitizer.
void decode(TextScreen& screen, const std::vector<uint8_t>& image, uint16_t destination,
            uint16_t byte_count) {
  auto bytes = std::make_unique<uint8_t[]>(image.size());
  std::copy(image.begin(), image.end(), bytes.get());
  uncrunch_image(screen, bytes.get(), destination, byte_count);
}

class DecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, DrawsExactlyTheExpectedCells) {
  const DecodeCase& c = GetParam();
  auto screen = std::make_unique<TextScreen>();
  screen->fill(BEFORE);
  decode(*screen, c.image, c.destination, c.byte_count);

  TextScreen expected;
  expected.fill(BEFORE);
  for (const CellRun& run : c.drawn)
    for (int i = run.first; i < run.first + run.count; ++i) expected[i] = run.cell;
  for (int i = 0; i < SCREEN_CELLS; ++i) {
    // Unary plus turns the bytes into ints, so failures print numbers.
    ASSERT_EQ(+(*screen)[i].ch, +expected[i].ch) << "cell " << i;
    ASSERT_EQ(+(*screen)[i].attr, +expected[i].attr) << "cell " << i;
  }
}

// In the cases below, a decode at this origin draws its first cell at index 160.
constexpr uint16_t ORIGIN = IMAGE_ORIGIN;
constexpr int LAST_CELL = SCREEN_CELLS - 1;

// Worked numbers: a run count of n draws n+1 cells, so 255 gives 256 and 0 gives one. After
// starting at 4, the line advance goes to 84, one 80-cell row below where the row began. From
// LAST_CELL-1 a 10-cell run keeps only its 2 on-screen cells. A run cut off before its count or
// character draws nothing. The attribute starts at 0, and 14, 27 and 17 together give 0x9E.
INSTANTIATE_TEST_SUITE_P(
    Uncrunch, DecodeTest,
    testing::Values(
        DecodeCase{"NothingForZeroBytes", {15, 'A'}, ORIGIN, 0, {}},
        DecodeCase{
            "CharacterBeforeAnyColourIsBlackOnBlack", {'A'}, ORIGIN, 1, {{160, 1, {'A', 0}}}},
        DecodeCase{"ColoursKeepEachOther", {14, 27, 17, 'A'}, ORIGIN, 4, {{160, 1, {'A', 0x9E}}}},
        DecodeCase{"BlinkTogglesBack",
                   {15, 27, 'a', 27, 'b'},
                   ORIGIN,
                   5,
                   {{160, 1, {'a', 0x8F}}, {161, 1, {'b', 0x0F}}}},
        DecodeCase{"BlankRunOfOne",
                   {15, 25, 0, 'x'},
                   ORIGIN,
                   4,
                   {{160, 1, {' ', 15}}, {161, 1, {'x', 15}}}},
        DecodeCase{"CharacterRunOf256", {2, 26, 255, '-'}, ORIGIN, 4, {{160, 256, {'-', 2}}}},
        DecodeCase{"RunOfAGlyphBelow32",
                   {10, 26, 0, 30, 'x'},
                   ORIGIN,
                   5,
                   {{160, 1, {30, 10}}, {161, 1, {'x', 10}}}},
        DecodeCase{"CodesWithoutMeaningOnlyTakeTheirByte",
                   {28, 29, 30, 31, 'A', 'B'},
                   ORIGIN,
                   5,
                   {{160, 1, {'A', 0}}}},
        DecodeCase{"LineAdvanceGoesBelowTheStartOfTheRow",
                   {7, 26, 99, '-', 24, 'Z'},
                   4,
                   6,
                   {{4, 100, {'-', 7}}, {84, 1, {'Z', 7}}}},
        DecodeCase{"TwoLineAdvancesLeaveARowAlone",
                   {7, 'a', 24, 24, 'b'},
                   ORIGIN,
                   5,
                   {{160, 1, {'a', 7}}, {320, 1, {'b', 7}}}},
        DecodeCase{
            "CharacterRunCutShortIsNotDrawn", {7, 'a', 26, 5}, ORIGIN, 4, {{160, 1, {'a', 7}}}},
        DecodeCase{"BlankRunCutShortIsNotDrawn", {7, 'a', 25}, ORIGIN, 3, {{160, 1, {'a', 7}}}},
        DecodeCase{
            "RunEndingOnTheLastByteIsDrawn", {7, 26, 2, '*'}, ORIGIN, 4, {{160, 3, {'*', 7}}}},
        DecodeCase{"CellsPastTheScreenAreDropped",
                   {7, 26, 9, 'x', 'y', 25, 3, 24, 'z'},
                   LAST_CELL - 1,
                   9,
                   {{LAST_CELL - 1, 2, {'x', 7}}}},
        DecodeCase{"DestinationPastTheScreenDrawsNothing", {7, 'x', 26, 9, 'y'}, 65535, 5, {}}),
    [](const testing::TestParamInfo<DecodeCase>& p) { return p.param.name; });

TEST(Uncrunch, EveryCallStartsBlackOnBlack) {
  TextScreen screen;
  screen.fill(BEFORE);
  const uint8_t coloured[] = {14, 17, 27, 'a'};
  const uint8_t plain[] = {'b'};
  uncrunch_image(screen, coloured, IMAGE_ORIGIN, sizeof coloured);
  uncrunch_image(screen, plain, IMAGE_ORIGIN + 1, sizeof plain);
  // The colours set by the first call do not carry into the second, so b comes out with attribute
  // 0.
  EXPECT_EQ(screen[IMAGE_ORIGIN + 1], (ScreenCell{'b', 0}));
}

}  // namespace
}  // namespace vorla
