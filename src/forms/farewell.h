// How to join, the wave, the credit, and the end.
#pragma once

#include <string_view>

#include "console/console.h"

namespace vorla {

// "·°Smoke Your Bong°·" in CP437.
inline constexpr std::string_view FAREWELL_TEXT = "\xFA\xF8Smoke Your Bong\xF8\xFA";
inline constexpr std::string_view CREDIT_TEXT = "Coded by Dravlin";

// Never returns: the program ends with exit code 0.
[[noreturn]] void run_farewell(Console& con);

}  // namespace vorla
