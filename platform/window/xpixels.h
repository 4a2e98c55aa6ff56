// The screen's palette indices as a display's own pixels, and scaled: pure
// code, for the window's X path and its tests.
#pragma once

#include <cstddef>
#include <cstdint>

// A true-colour pixel layout: where each channel sits (the masks of an X
// visual), how many bytes a pixel takes in memory (2 or 4), and whether the
// bytes are in the other order from this machine's.
struct pixellayout {
    uint32_t redmask, greenmask, bluemask;
    int bytes;
    bool swapped;
};

// An 8-bit channel value at a mask: scaled to the mask's width, rounded to
// nearest, shifted into place.
uint32_t channelvalue(uint32_t mask, uint8_t value);

// The 16 palette colours as pixel values in that layout (bytes already in
// the display's order).
void palettepixels(const pixellayout &layout, uint32_t out[16]);

// The colours one layout can show of the palette: what each becomes when its
// pixel value is read back to 8 bits a channel (as a screenshot would).
void shownpalette(const pixellayout &layout, uint8_t out[16][3]);

// n screen pixels from src into out, each scale pixels wide, in the layout's
// bytes, with pixels (palettepixels) as the values; then the row repeated
// below itself so it is scale rows high, pitch bytes apart. Wide stores for
// each pixel's run at scales up to 8, whole rows copied for the repeats.
void scalerow(const uint8_t *src, int n, int scale, const uint32_t pixels[16], int bytes,
              uint8_t *out, ptrdiff_t pitch);
