// Crunched screen images: run-length byte strings painted straight into the
// cell buffer.
#pragma once

#include <cstdint>

#include "console/screen.h"

namespace vorla {

struct CrunchedImage {
  const uint8_t* bytes;
  uint16_t length;
};

// Column 1, row 3: where every full screen is painted.
inline constexpr uint16_t IMAGE_ORIGIN = 160;

// Decodes byte_count bytes of image into screen from cell `destination` on.
// The cursor and the console's text colour are not touched.
void uncrunch_image(TextScreen& screen, const uint8_t* image, uint16_t destination,
                    uint16_t byte_count);

inline void paint_image(TextScreen& screen, const CrunchedImage& image) {
  uncrunch_image(screen, image.bytes, IMAGE_ORIGIN, image.length);
}

}  // namespace vorla
