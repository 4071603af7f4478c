// The four form pages. They share the frame and the header (logo, rule and
// tag) and differ in the title and the questions. Every page writes every
// cell of rows 3 to 25 from column 1 to column 78, but column 78 of row 3, so
// that a page painted over another leaves nothing of it.
#include <array>

#include "images/encode.h"
#include "images/images.h"

namespace vorla {

namespace {

// Rows 3 to 9 from column 1: the frame's top edge, broken by the logo, the
// frame's sides, and the rule with the tag under the logo.
constexpr ArtPiece FORM_HEADER{.picture = R"art(
 ______________ _    _   ______   _____    _          __ ____________________
|              | |  | | /  __  \ |  __ \  | |        /  \                    |
|              | |  | | | |  | | | |__| | | |       / /\ \                   |
|              \ \  / / | |  | | |  _  /  | |      / /__\ \                  |
|               \ \/ /  | |__| | | | \ \  | |____  |  __  |                  |
|                \__/   \______/ |_|  \ \ |______| |_|  |_|                  |
|              ∙- - ── ──── ─ ─── ── ──\/───∙-[√ΘΓ£Å'94]-∙                   |
)art",
                               .colour = 15};

// Row 10: the title, from column 20.
constexpr ArtPiece WRITER_TITLE{
    .picture = "                  VORLA WRITER / SUPPLIER FORM\n", .colour = 15, .framed = true};
constexpr ArtPiece COURIER_TITLE{
    .picture = "                  VORLA COURIER FORM\n", .colour = 15, .framed = true};
constexpr ArtPiece SITE_TITLE{
    .picture = "                  VORLA DISTRIBUTION SITE FORM\n", .colour = 15, .framed = true};

// Rows 11 and 12: the rule under the header and an empty row.
constexpr ArtPiece FORM_RULE{.picture = R"art(
____________________________________________________________________________

)art",
                             .colour = 15,
                             .framed = true};

// Row 25: the frame's bottom edge.
constexpr ArtPiece FORM_BOTTOM{.picture = R"art(
____________________________________________________________________________
)art",
                               .colour = 15,
                               .framed = true};

// The questions, from column 2 (labels begin in column 4) in white, with
// their input areas: brackets and separators in light green, dots in green.

// Rows 13 to 17 of the writer/supplier, courier and first site pages.
constexpr ArtPiece PERSONAL_ROWS{.picture = R"art(
  Real Full Name [............................]
  Handle [.........................]
  Age [..]
  Voice # [(...)...-....]
  City/State [............../..............]
)art",
                                 .colours = R"art(
  FFFF FFFF FFFF A2222222222222222222222222222A
  FFFFFF A2222222222222222222222222A
  FFF A22A
  FFFFF F AA222A222A2222A
  FFFFFFFFFF A22222222222222A22222222222222A
)art",
                                 .framed = true};

// Rows 18 and 19 of the writer/supplier and first site pages.
constexpr ArtPiece COMPUTER_ROWS{.picture = R"art(
  Computer [.............]
  Group Affils [.......................................................]
)art",
                                 .colours = R"art(
  FFFFFFFF A2222222222222A
  FFFFF FFFFFF A2222222222222222222222222222222222222222222222222222222A
)art",
                                 .framed = true};

// Rows 20 to 24 of the writer/supplier page.
constexpr ArtPiece WRITER_ROWS{.picture = R"art(
  Board Referances :
  1.
  2.
  3.
  What can you supply a week [.........................................]
)art",
                               .colours = R"art(
  FFFFF FFFFFFFFFF F
  FF
  FF
  FF
  FFFF FFF FFF FFFFFF F FFFF A22222222222222222222222222222222222222222A
)art",
                               .framed = true};

// Rows 18 to 24 of the courier page.
constexpr ArtPiece COURIER_ROWS{.picture = R"art(
  How many data lines do you have [..]
  Modem Type/Speed/Class [.............................................]
  Will you Call LD Every Day [.]
  User Referances
  1.
  2.
  Phreak Calls [.]
)art",
                                .colours = R"art(
  FFF FFFF FFFF FFFFF FF FFF FFFF A22A
  FFFFF FFFFFFFFFFFFFFFF A222222222222222222222222222222222222222222222A
  FFFF FFF FFFF FF FFFFF FFF A2A
  FFFF FFFFFFFFFF
  FF
  FF
  FFFFFF FFFFF A2A
)art",
                                .framed = true};

// Rows 20 to 24 of the first site page.
constexpr ArtPiece SITE_ROWS_1{.picture = R"art(
  User Referances:
  1.
  2.
  3.
  Name of BBS [......................................]
)art",
                               .colours = R"art(
  FFFF FFFFFFFFFFF
  FF
  FF
  FF
  FFFF FF FFF A22222222222222222222222222222222222222A
)art",
                               .framed = true};

// Rows 13 to 24 of the second site page.
constexpr ArtPiece SITE_ROWS_2{.picture = R"art(
  Number of Nodes [..]
  Megs On-Line [.....]
  Modem Type/Speed [...........]
  Number of Users [.....]
  Percent LD [...]
  Software [............]
  Do you Carry :
  [.] Warez [.] H/P [.] Console [.] PD
  Networks [........................................................]
  Board Affils / Comments [.........................................]
  [.................................................................]
  [.................................................................]
)art",
                               .colours = R"art(
  FFFFFF FF FFFFF A22A
  FFFF FFFFFFF A22222A
  FFFFF FFFFFFFFFF A22222222222A
  FFFFFF FF FFFFF A22222A
  FFFFFFF FF A222A
  FFFFFFFF A222222222222A
  FF FFF FFFFF F
  A2A FFFFF A2A FFF A2A FFFFFFF A2A FF
  FFFFFFFF A22222222222222222222222222222222222222222222222222222222A
  FFFFF FFFFFF F FFFFFFFF A22222222222222222222222222222222222222222A
  A22222222222222222222222222222222222222222222222222222222222222222A
  A22222222222222222222222222222222222222222222222222222222222222222A
)art",
                               .framed = true};

constexpr std::array WRITER_PIECES{FORM_HEADER,   WRITER_TITLE, FORM_RULE,  PERSONAL_ROWS,
                                   COMPUTER_ROWS, WRITER_ROWS,  FORM_BOTTOM};
constexpr std::array COURIER_PIECES{FORM_HEADER,   COURIER_TITLE, FORM_RULE,
                                    PERSONAL_ROWS, COURIER_ROWS,  FORM_BOTTOM};
constexpr std::array SITE_PIECES_1{FORM_HEADER,   SITE_TITLE,  FORM_RULE,  PERSONAL_ROWS,
                                   COMPUTER_ROWS, SITE_ROWS_1, FORM_BOTTOM};
constexpr std::array SITE_PIECES_2{FORM_HEADER, SITE_TITLE, FORM_RULE, SITE_ROWS_2, FORM_BOTTOM};

static_assert(fits_image_area(draw_grid(WRITER_PIECES)));
static_assert(fits_image_area(draw_grid(COURIER_PIECES)));
static_assert(fits_image_area(draw_grid(SITE_PIECES_1)));
static_assert(fits_image_area(draw_grid(SITE_PIECES_2)));

constexpr auto WRITER_BYTES = crunch_drawing<WRITER_PIECES>();
constexpr auto COURIER_BYTES = crunch_drawing<COURIER_PIECES>();
constexpr auto SITE_BYTES_1 = crunch_drawing<SITE_PIECES_1>();
constexpr auto SITE_BYTES_2 = crunch_drawing<SITE_PIECES_2>();

static_assert(is_whole_image(WRITER_BYTES));
static_assert(is_whole_image(COURIER_BYTES));
static_assert(is_whole_image(SITE_BYTES_1));
static_assert(is_whole_image(SITE_BYTES_2));

}  // namespace

constinit const CrunchedImage WRITER_FORM_SCREEN{WRITER_BYTES.data(), WRITER_BYTES.size()};
constinit const CrunchedImage COURIER_FORM_SCREEN{COURIER_BYTES.data(), COURIER_BYTES.size()};
constinit const CrunchedImage SITE_FORM_SCREEN_1{SITE_BYTES_1.data(), SITE_BYTES_1.size()};
constinit const CrunchedImage SITE_FORM_SCREEN_2{SITE_BYTES_2.data(), SITE_BYTES_2.size()};

}  // namespace vorla
