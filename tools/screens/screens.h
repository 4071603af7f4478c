// Pictures of every screen of the program: each is run on the scripted
// device to the moment worth showing, and the screen is written out as an
// ANSI art file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"

namespace vorla::screens {

struct Picture {
  std::string_view name;  // file name without extension, e.g. "menu-writer"
  TextScreen cells;
};

// Runs the program once for every screen and takes its picture.
std::vector<Picture> take_pictures();

// The code written for a cell's character: codes that a viewer or terminal
// would act on as controls (NUL, BEL, BS, TAB, LF, FF, CR, SUB, ESC) become
// a blank; every other code is its own byte.
uint8_t shown_code(uint8_t code);

// The ANSI colour number (0-7) of a PC colour's low three bits: bits 0 and 2
// swapped.
int ansi_color(int pc_color);

// The screen as ANSI art: 25 rows of 80 cells, CP437 bytes, every cell
// written (black included) with ESC[0;1;5;3X;4Ym colours, no cursor moves.
// Rows follow each other without line ends: the 80th cell's wrap starts the
// next row, as in full-width ANSI art, so viewers that wrap at once (PC
// ANSI drivers, ansilove) and terminals that wrap at the next character show
// the same 25 rows. Ends with ESC[0m.
std::string ansi_art(const TextScreen& cells);

}  // namespace vorla::screens
