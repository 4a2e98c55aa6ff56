// placeholder until the raster lands
#include "platform/screen.h"
const rgb PALETTE[NCOLORS] = {};
namespace { uint8_t pixels[SCREENH][SCREENW]; uint32_t version; }
const uint8_t *screenpixels() { return &pixels[0][0]; }
uint32_t screenversion() { return version; }
void clearscreen() {}
void drawline(int, int, int, int, int) { ++version; }
