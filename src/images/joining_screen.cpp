// The screen on how to join the group, shown when the user leaves the menu:
// a banner, whom to contact, and a disclaimer. All white. Rows 22 to 25 stay
// empty for the moving text that follows.
#include <array>

#include "images/encode.h"
#include "images/images.h"

namespace vorla {

namespace {

// Rows 3 to 25 from column 1.
constexpr ArtPiece JOINING_ART{.picture = R"art(
 _______________________________________
|     __   ___   __ _  __  __ _  __  ___|
|    / /  / _ \ / // |/ / / // |/ / / _/|
|__ / /  / // // //  | / / //  | / / / _|
|/ /_/ // // // // /|  // // /|  // /_//|
`\____/-\___/-\/-\/-|_/-\/-\/-|_/-\___/-'
 JOiNiNG

 if you are interested in joining VORLA
 as a Site/Writer/Etc..
 Call Midnight Foundry at (212) 555-0143 and
 leave a message to Kestrel.....
 A senior Member will contact you within
 24 Hrs...


REMEMBER:
All vorla text is for entertainment only.. NEVER try to do any of the
things that are written in vorla text!




)art",
                               .colour = 15};

constexpr std::array JOINING_PIECES{JOINING_ART};
static_assert(fits_image_area(draw_grid(JOINING_PIECES)));

constexpr auto JOINING_BYTES = crunch_drawing<JOINING_PIECES>();
static_assert(is_whole_image(JOINING_BYTES));

}  // namespace

constinit const CrunchedImage JOINING_SCREEN{JOINING_BYTES.data(), JOINING_BYTES.size()};

}  // namespace vorla
