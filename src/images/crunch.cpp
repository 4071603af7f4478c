#include "images/crunch.h"

#include <algorithm>
#include <cstddef>

namespace vorla {

namespace {

// Stores `count` cells of `cell` from `pos` on. Cells past the end of the
// screen are dropped.
void fill_cells(TextScreen& screen, std::size_t pos, std::size_t count, ScreenCell cell) {
  if (pos >= screen.size()) return;
  const std::size_t end = std::min(pos + count, screen.size());
  std::fill(screen.begin() + pos, screen.begin() + end, cell);
}

}  // namespace

void uncrunch_image(TextScreen& screen, const uint8_t* image, uint16_t destination,
                    uint16_t byte_count) {
  TextAttribute attr = 0;
  std::size_t line_start = destination;
  std::size_t write_pos = destination;
  uint16_t remaining = byte_count;
  while (remaining > 0) {
    const uint8_t b = *image++;
    --remaining;
    if (b >= 32) {  // a character
      fill_cells(screen, write_pos, 1, ScreenCell{b, attr});
      ++write_pos;
    } else if (b < 16) {  // foreground
      attr = static_cast<TextAttribute>((attr & 0xF0) | b);
    } else if (b < 24) {  // background
      attr = static_cast<TextAttribute>((attr & 0x8F) | ((b - 16) << 4));
    } else if (b == 24) {  // next row, below the start of this one
      line_start += SCREEN_COLS;
      write_pos = line_start;
    } else if (b == 25 || b == 26) {  // a run of n + 1 blanks, or of n + 1 of c
      // A run whose arguments do not lie within byte_count is not drawn.
      const uint16_t arguments = b == 25 ? 1 : 2;
      if (remaining < arguments) return;
      const std::size_t count = std::size_t{image[0]} + 1;
      const uint8_t ch = b == 25 ? uint8_t{' '} : image[1];
      image += arguments;
      remaining = static_cast<uint16_t>(remaining - arguments);
      fill_cells(screen, write_pos, count, ScreenCell{ch, attr});
      write_pos += count;
    } else if (b == 27) {  // blink on or off
      attr = static_cast<TextAttribute>(attr ^ 0x80);
    }
    // 28 to 31: nothing.
  }
}

}  // namespace vorla
