// A PNG of palette indices, written without a library, so that every build
// (the Windows program, the page) can write one: the kept pictures and the
// icons. The image data goes in stored deflate blocks, not compressed; a
// whole screen is then about 150 KB.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/screen.h"

// Append to out a PNG of the w x h palette indices whose rows lie stride
// bytes apart, in the first ncolors colours of palette (1 to 256): 4 bits a
// pixel for up to 16 colours, else 8. Indices at or past ncolors are the
// caller's fault.
void pngindexed(const uint8_t *pixels, int stride, int w, int h, const rgb *palette, int ncolors,
                std::vector<uint8_t> &out);
