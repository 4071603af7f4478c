/*
 * Shows the joining screen with the waving farewell until a key waits, then flashes the credit and
 * ends with code 0.
 */
#include "forms/farewell.h"

#include "effects/effects.h"
#include "images/images.h"

namespace vorla {

void run_farewell(Console& con) {
  con.clear_screen();
  paint_image(con.screen(), JOINING_SCREEN);
  con.goto_xy(32, 24);
  wave_text(con, FAREWELL_TEXT, 10, 8, 100);
  con.clear_screen();
  con.goto_xy(60, 18);
  flash_text(con, CREDIT_TEXT, 500);
  con.end_program(0);
}

}  // namespace vorla
