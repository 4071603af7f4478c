// The form-selection menu: the logo, the framed title, the three entries,
// the closing ornament and the key help. The menu recolours the entries in
// place, so their marks and texts stand exactly where it writes them: the
// "X" marks in columns 19 and 61, the texts from columns 27, 31 and 26.
#include <array>

#include "images/encode.h"
#include "images/images.h"

namespace vorla {

namespace {

// Rows 3 to 25 from column 1. The logo is magenta (5), its top strokes and
// the inner curves lit in light magenta (D); the frame and the ornament are blue (1); the
// entries and the key help are light green (A) and green (2).
constexpr ArtPiece MENU_ART{.picture = R"art(

            __    __     ______     _______     __          ______
           |  |  |  |   /  __  \   |   __  \   |  |        /  __  \
           |  |  |  |  |  |  |  |  |  |__|  |  |  |       |  |__|  |
            \  \/  /   |  |  |  |  |      _/   |  |       |   __   |
             \    /    |  `--'  |  |  |\  \    |  `----.  |  |  |  |
              \__/      \______/   |__| \__\   |_______|  |__|  |__|

 ┌ ─ -------------------------------------------------------------------- - ┐
 |                             [    VORLA    ]                              |
 └ - -------------------------------------------------------------------- - ┘


                 [X]......VORLA WRITER/SUPPLIER FORM.......[X]
                 [X]..........VORLA COURIER FORM...........[X]
                 [X].....VORLA DISTRIBUTION SITE FORM......[X]


/------------------  --  ·                           ·  --  -----------------\
\----------------------------------------------------------------------------/
    `--------------------------------------------------------------------'
                  ▲/▼ Up/Down -[Enter]- Selects -[ESC]- Quits

)art",
                            .colours = R"art(

            DD    DD     DDDDDD     DDDDDDD     DD          DDDDDD
           5  5  5  5   5  55  5   5   55  5   5  5        5  55  5
           5  5  5  5  5  5  5  5  5  5555  5  5  5       5  5555  5
            5  55  5   5  5  5  5  5      55   5  5       5   55   5
             5    5    5  DDDD  5  5  55  5    5  DDDDDD  5  5  5  5
              5555      55555555   5555 5555   555555555  5555  5555

 1 1 11111111111111111111111111111111111111111111111111111111111111111111 1 1
 1                             A    22222    A                              1
 1 1 11111111111111111111111111111111111111111111111111111111111111111111 1 1


                 A2A22222222222 222222A22222222 22222222222A2A
                 A2A222222222222222 2222222 222222222222222A2A
                 A2A2222222222 222222222222 2222 2222222222A2A


1111111111111111111  11  1                           1  11  111111111111111111
111111111111111111111111111111111111111111111111111111111111111111111111111111
    1111111111111111111111111111111111111111111111111111111111111111111111
                  A2A AA2AAAA 22AAAAA22 AAAAAAA 22AAA22 AAAAA

)art"};

constexpr std::array MENU_PIECES{MENU_ART};
static_assert(fits_image_area(draw_grid(MENU_PIECES)));

constexpr auto MENU_BYTES = crunch_drawing<MENU_PIECES>();
static_assert(is_whole_image(MENU_BYTES));

}  // namespace

constinit const CrunchedImage MENU_SCREEN{MENU_BYTES.data(), MENU_BYTES.size()};

}  // namespace vorla
