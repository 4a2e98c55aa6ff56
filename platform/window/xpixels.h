// The screen's palette indices as a display's own pixels, and scaled: pure
// code, for every way the window draws (the X path in its visual's layout,
// the Wayland buffers and SDL's texture in 32-bit RGB) and their tests.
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
// bytes (1, 2 or 4; a pixel of 1 byte is its value's lowest), with pixels
// (palettepixels, or colours allocated in a colour map) as the values; then the row repeated
// below itself so it is scale rows high, pitch bytes apart. Wide stores for
// each pixel's run at scales up to 8, whole rows copied for the repeats.
void scalerow(const uint8_t *src, int n, int scale, const uint32_t pixels[16], int bytes,
              uint8_t *out, ptrdiff_t pitch);

// Pixels from..end-1 of a screen row (now) as scalerow writes them, out at
// the row's pixel 0, but only where they differ from had, the row as out
// shows it now (a line crosses most bands, but few pixels of each); had is
// then the same as now there.
void scalechanges(const uint8_t *now, uint8_t *had, int from, int end, int scale,
                  const uint32_t pixels[16], int bytes, uint8_t *out, ptrdiff_t pitch);

// No palette index: had filled with it (a buffer that shows nothing yet)
// differs from every row, which is then written whole.
constexpr uint8_t UNSEEN = 0xFF;

// The CPU scales the picture at most this much: the server keeps a copy of it
// at that scale (5120x3840, 79 MB at 8), and a strip of the buffers it goes
// through must hold a scaled row (SCREENW * scale * scale pixels). Beyond it
// the picture stays at this scale, centred.
constexpr int MAXCPUSCALE = 8;

// How the X path scales the picture: the CPU by cpu, into the pixels it puts
// on the server, and RENDER's nearest-neighbour transform by the rest, whose
// 16.16 matrix holds step on its diagonal and offset as its translation.
// RENDER samples window pixel x (either axis) at source pixel
// floor((step * x + offset + round(step / 2) - 1) / 65536), so a step of
// 65536/n steps exactly only for n a power of two; for any other n it drifts
// by up to a window pixel across the picture (at 9x, a screen pixel 8 or 10
// pixels wide here and there). The offset is chosen to keep the drift inside
// every screen pixel; where no offset can, the CPU scales part of the way, and
// failing that the scale is the next one down.
struct xscaling {
    int scale; // the picture's: the one asked for, or less
    int cpu;   // the CPU's part of it; all of it without RENDER
    int32_t step, offset;
};

// For a picture at scale (at least 1), with RENDER (render) or without.
xscaling xscalingfor(int scale, bool render);

// The source pixel RENDER takes for window pixel x under that transform, as
// pixman's nearest filter computes it.
int64_t rendersample(const xscaling &s, int64_t x);

// The same, with the CPU's part at most cpucap (1 to MAXCPUSCALE): the scale
// goes down until it is.
xscaling xscalingcapped(int scale, bool render, int cpucap);

// After an X error on a request of the picture: the CPU's scale to go on at,
// below upscale, the one it had, where the error is the server out of memory
// (BadAlloc) for a picture that big; 0 to give up.
int xcapafter(int errorcode, int upscale);

// RENDER's transform for a picture shrunk to unit (windowfit.h): a step and
// offset (both axes alike) under which rendersample gives shrinksample for
// every window pixel of it. False when none does.
bool xshrinkfor(int unit, xscaling *out);

// n colours as 0x00RRGGBB (sharprow's, windowfit.h) into out in the
// layout's pixels (2 or 4 bytes, bytes in the display's order), as
// palettepixels makes a palette colour's.
void packrow(const uint32_t *rgb, int n, const pixellayout &layout, uint8_t *out);

// RENDER's 16.16 transform along an axis for a fill n pixels across from a
// picture of size pixels at up (windowfit.h's fillfit): the step nearest to
// size * up / n, and a translation that splits the drift of its rounding
// either side of the middle. Pixel centres then sample where sharptaps
// puts them.
struct fillaxis {
    int32_t step, offset;
};
fillaxis fillaxisfor(int size, int up, int n);

// Where RENDER's bilinear filter samples output pixel i under that
// transform, in 1/65536ths of a pixel of the picture at up (its pixel
// centres at whole numbers): the centre through the matrix, less half a
// pixel.
int64_t fillsample(const fillaxis &a, int i);
