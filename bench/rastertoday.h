// Today's raster, the walk before this one, on a screen of its own: the
// benchmark draws the same frames with it and with drawline, in one binary.
#pragma once

#include <cstdint>

namespace rastertoday {

const uint8_t *pixels();
uint64_t takebands();
void clear();
void drawline(int x1, int y1, int x2, int y2, int color);

} // namespace rastertoday
