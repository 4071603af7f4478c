// The six full screens of the program.
#pragma once

#include "images/crunch.h"

namespace vorla {

extern const CrunchedImage MENU_SCREEN;
extern const CrunchedImage WRITER_FORM_SCREEN;
extern const CrunchedImage COURIER_FORM_SCREEN;
extern const CrunchedImage SITE_FORM_SCREEN_1;
extern const CrunchedImage SITE_FORM_SCREEN_2;
extern const CrunchedImage JOINING_SCREEN;

}  // namespace vorla
