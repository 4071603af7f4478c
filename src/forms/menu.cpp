/*
 * Starts the program and runs the menu for choosing one of three application forms. run_program
 * binds the three answer files to their names, then hands the console to run_menu. run_menu
 * repaints the menu after each key, moves the highlight with Up and Down, opens the chosen form on
 * Enter and leaves through the farewell on ESC. Returns from a form land back on a cleared screen
 * with the first entry highlighted.
 */
#include "forms/menu.h"

#include "console/keys.h"
#include "forms/farewell.h"
#include "forms/form.h"
#include "images/images.h"

namespace vorla {

namespace {

struct MenuWrite {
  int x;
  int y;
  int color;
  std::string_view text;
};

constexpr std::string_view WRITER_TEXT = MENU_ENTRIES[0].text;
constexpr std::string_view COURIER_TEXT = MENU_ENTRIES[1].text;
constexpr std::string_view SITE_TEXT = MENU_ENTRIES[2].text;

// The nine entry items, rewritten in this order to highlight the courier or
// the distribution site entry.
constexpr std::array<MenuWrite, 9> COURIER_WRITES = {{
    {19, 18, NORMAL_COLOR, "X"},
    {27, 16, NORMAL_COLOR, WRITER_TEXT},
    {26, 18, NORMAL_COLOR, SITE_TEXT},
    {61, 18, NORMAL_COLOR, "X"},
    {19, 16, NORMAL_COLOR, "X"},
    {61, 16, NORMAL_COLOR, "X"},
    {19, 17, HIGHLIGHT_COLOR, "X"},
    {31, 17, HIGHLIGHT_COLOR, COURIER_TEXT},
    {61, 17, HIGHLIGHT_COLOR, "X"},
}};
constexpr std::array<MenuWrite, 9> SITE_WRITES = {{
    {19, 17, NORMAL_COLOR, "X"},
    {31, 17, NORMAL_COLOR, COURIER_TEXT},
    {27, 16, NORMAL_COLOR, WRITER_TEXT},
    {19, 16, NORMAL_COLOR, "X"},
    {61, 16, NORMAL_COLOR, "X"},
    {61, 17, NORMAL_COLOR, "X"},
    {19, 18, HIGHLIGHT_COLOR, "X"},
    {26, 18, HIGHLIGHT_COLOR, SITE_TEXT},
    {61, 18, HIGHLIGHT_COLOR, "X"},
}};

// Where the cursor waits while the menu shows.
constexpr int PARK_X = 80;
constexpr int PARK_Y = 24;

MenuChoice next_choice(MenuChoice current, uint8_t key) {
  const int n = static_cast<int>(current);
  // Adding 2 instead of subtracting 1 keeps the value non-negative, so Up from WriterSupplier (0)
  // gives (0 + 2) % 3 = 2, DistributionSite.
  if (key == SCAN_UP) return static_cast<MenuChoice>((n + 2) % 3);    // Up, or "H"
  if (key == SCAN_DOWN) return static_cast<MenuChoice>((n + 1) % 3);  // Down, or "P"
  return current;
}

}  // namespace

void bind_answer_files(Console& con, AnswerFiles& files) {
  // Index i ties each answer file to the file name of the menu entry in the same position.
  for (size_t i = 0; i < files.size(); ++i) con.files().assign(files[i], MENU_ENTRIES[i].file_name);
}

void paint_menu(Console& con, MenuChoice choice) {
  // Only the first entry repaints the whole menu image, which leaves the other two entries in
  // their normal colour.
  if (choice == MenuChoice::WriterSupplier) {
    paint_image(con.screen(), MENU_SCREEN);
    con.set_text_color(HIGHLIGHT_COLOR);
    con.goto_xy(MARK_LEFT_COLUMN, 16);
    con.write_text("X");
    con.check_io();
    con.goto_xy(27, 16);
    con.write_text(WRITER_TEXT);
    con.check_io();
    con.goto_xy(MARK_RIGHT_COLUMN, 16);
    con.write_text("X");
    con.check_io();
  } else {
    // No full repaint here: the nine writes set the two other entries to normal and this one to
    // highlight, so an earlier highlight is cleared.
    const auto& writes = choice == MenuChoice::Courier ? COURIER_WRITES : SITE_WRITES;
    // Starting at -1 makes the first write always set the colour; later writes change it only when
    // it differs.
    int color = -1;
    for (const MenuWrite& w : writes) {
      con.goto_xy(w.x, w.y);
      if (w.color != color) {
        color = w.color;
        con.set_text_color(color);
      }
      con.write_text(w.text);
      con.check_io();
    }
  }
  con.goto_xy(PARK_X, PARK_Y);
}

void run_menu(Console& con, AnswerFiles& files) {
  for (;;) {
    con.clear_screen();
    MenuChoice choice = MenuChoice::WriterSupplier;
    for (;;) {
      paint_menu(con, choice);
      // Does not spin: key_pressed keeps the keyboard's idle rule.
      while (!con.key_pressed()) {
      }
      const uint8_t key = con.read_key();
      if (key == KEY_ENTER) {
        // The answer file is picked by the same index as the menu entry.
        run_form(con, choice, files[static_cast<size_t>(choice)]);
        // Back to the outer loop, which clears the screen and starts again at the first entry.
        break;
      }
      if (key == KEY_ESC) run_farewell(con);
      choice = next_choice(choice, key);
    }
  }
}

int run_program(Platform platform) {
  AnswerFiles files;
  return run_console_program(platform, [&files](Console& con) {
    bind_answer_files(con, files);
    run_menu(con, files);
  });
}

}  // namespace vorla
