// The two moving texts of the farewell.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "console/console.h"

namespace vorla {

inline constexpr std::array<uint8_t, 6> FLASH_COLORS = {8, 7, 15, 7, 8, 0};

// Shows text at the cursor in base_color with one letter in highlight_color,
// moving the highlight back and forth a letter per pass (pause_ms each), until
// a key is waiting. The key is left waiting; the cursor ends on the first
// letter.
void wave_text(Console& con, std::string_view text, uint8_t highlight_color, uint8_t base_color,
               uint16_t pause_ms);

// Writes text at the cursor six times in the FLASH_COLORS, pausing pause_ms
// after each of the first five writes.
void flash_text(Console& con, std::string_view text, uint16_t pause_ms);

}  // namespace vorla
