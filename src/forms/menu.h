// Start-up and the form-selection menu.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "console/console.h"

namespace vorla {

enum class MenuChoice : uint8_t { WriterSupplier, Courier, DistributionSite };

inline constexpr int HIGHLIGHT_COLOR = 10;
inline constexpr int NORMAL_COLOR = 2;

struct MenuEntry {
  int row;
  int text_column;
  std::string_view text;
  std::string_view file_name;
};

// Indexed by MenuChoice. Each entry also has an "X" mark at columns 19 and 61.
inline constexpr std::array<MenuEntry, 3> MENU_ENTRIES = {{
    {16, 27, "VORLA WRITER/SUPPLIER FORM", "VORLA-W.APP"},
    {17, 31, "VORLA COURIER FORM", "VORLA-C.app"},
    {18, 26, "VORLA DISTRIBUTION SITE FORM", "Vorla-D.APP"},
}};
inline constexpr int MARK_LEFT_COLUMN = 19;
inline constexpr int MARK_RIGHT_COLUMN = 61;

// The three answer files, indexed by MenuChoice; they live for the whole run.
using AnswerFiles = std::array<AnswerFile, 3>;

void bind_answer_files(Console& con, AnswerFiles& files);
void paint_menu(Console& con, MenuChoice choice);
// Never returns: ESC leaves through the farewell, which ends the program.
void run_menu(Console& con, AnswerFiles& files);

// The whole program on a device; returns its exit code.
int run_program(Platform platform);

}  // namespace vorla
