// The screen in memory: 640x480 palette indices, the palette, and the one
// raster rule for lines. Every view (window, terminal, web page, PNG) shows
// this buffer; nothing else holds pixels.
//
// Raster rule: one pixel per step along the major axis, both endpoints
// included; the minor coordinate is the nearest integer to the true line, an
// exact half going to the larger coordinate, so a line and its reverse light
// the same pixels. Clipping keeps exactly the on-screen pixels of the
// unclipped line. Any int endpoints are safe.
#pragma once

#include <cstdint>

constexpr int SCREENW = 640;
constexpr int SCREENH = 480;
constexpr int NCOLORS = 16;

struct rgb {
    uint8_t r, g, b;
};

// The standard 16-colour palette, index 0 black ... 15 white.
extern const rgb PALETTE[NCOLORS];

// The pixels, SCREENW bytes a row, row by row; each byte a palette index 0-15.
const uint8_t *screenpixels();

// Bumped by every drawing call that may have changed a pixel, so a view can
// tell whether there is anything new to show.
uint32_t screenversion();

// The rows drawing may have changed since the last call, as a mask of bands
// of SCREENBANDROWS rows (bit b: rows b*SCREENBANDROWS and on); the record
// starts again empty. A view that hands the screen over to be shown elsewhere
// copies only these. Each line marks the bands of its row range, clipped to
// the screen: O(1) a line, whatever its length.
constexpr int SCREENBANDROWS = 8;
constexpr int SCREENBANDS = SCREENH / SCREENBANDROWS;
constexpr uint64_t ALLBANDS = (uint64_t{1} << SCREENBANDS) - 1;
uint64_t screentakebands();

// The rows of a mask of bands, as runs of adjacent bands: run(first, last)
// for the rows [first, last) of each.
template <typename F> void eachbandrun(uint64_t bands, F &&run) {
    while (bands) {
        const int b0 = __builtin_ctzll(bands);
        const int b1 = b0 + __builtin_ctzll(~(bands >> b0));
        bands &= b1 >= 64 ? 0 : ~uint64_t{0} << b1;
        run(b0 * SCREENBANDROWS, b1 * SCREENBANDROWS);
    }
}

// Fill the whole screen with colour 0.
void clearscreen();

// The text console's way in (textconsole.cpp), which draws whole cells: the
// pixels to write, laid out as screenpixels gives them; then screentouched,
// so the views show what changed.
uint8_t *screenwritable();
void screentouched();

// Draw the line between two points in colour (taken modulo 16) by the rule above.
void drawline(int x1, int y1, int x2, int y2, int color);

// Where two rows of n palette indices differ: the first and last index, or
// false when they are the same. The window converts only that span of a row
// at a present; the renderer's preview frames are the box around them.
bool changedspan(const uint8_t *now, const uint8_t *was, int n, int &first, int &last);
