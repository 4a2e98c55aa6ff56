// The terminal view's picture as pure functions: where the screen sits in a
// terminal of cols x rows cells, how a block of pixels becomes one colour of
// a cell, and the bytes that take the terminal from one picture to the next.
//
// With half blocks a cell is one column wide and two picture rows tall, and
// shows two colours with an upper half block: foreground on top, background
// below; a half cell is about square on a usual terminal font, so it stands
// for a square block of pixels. Without them (no UTF-8) a cell is one picture
// row, a blank of one background colour standing for a block twice as tall
// as it is wide.
//
// Only the cells the picture touches are kept (its box: at most 640 x 240
// of them), whatever size the terminal claims; all around it the screen is
// cleared to black.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/screen.h"
#include "platform/terminal/termcaps.h"

// The picture in a terminal: it spans columns left..left+width-1 and picture
// rows top..top+height-1 of the terminal's cols x halves*rows picture rows.
// The cells it touches are its box: columns left..left+width-1, cell rows
// boxtop..boxtop+boxrows-1.
struct termfit {
    int cols, rows;    // the terminal, in cells
    int srcw, srch;    // the picture's size in pixels
    int halves;        // picture rows a cell holds: 2 with half blocks, else 1
    int left, top;     // first column and picture row of the picture
    int width, height; // columns and picture rows it takes
    int boxtop, boxrows;
};

// The largest picture of srcw x srch's shape (to the nearest picture row)
// that fits, centred (with half blocks, its top on a cell's edge); never
// more than one column and one picture row a pixel (with whole cells, one a
// pixel wide and two tall). A terminal of no cells gets a picture of none.
termfit fitpicture(int srcw, int srch, int cols, int rows, int halves);

// A cell's two colours: the upper half's palette index in the high four bits,
// the lower half's in the low four. A cell of one colour has it in both.
constexpr uint8_t cellof(int upper, int lower) {
    return uint8_t(upper << 4 | lower);
}
constexpr int upperof(uint8_t cell) {
    return cell >> 4;
}
constexpr int lowerof(uint8_t cell) {
    return cell & 15;
}

// The colour one picture row's cell (or half cell) shows for a block of w x h
// palette indices (w, h > 0) whose rows lie stride bytes apart: the colour
// covering most of the block apart from black, a tie going to the later
// palette entry (the bright half); black only when the whole block is black.
// So a line one pixel wide keeps its own colour at any size, where an average
// would dim it into its background.
int blockcolor(const uint8_t *block, int stride, int w, int h);

// The box's width x boxrows cells for the pixels (fit.srcw x fit.srch palette
// indices, row by row), left to right and top to bottom.
void shrinkpicture(const termfit &fit, const uint8_t *pixels, uint8_t *cells);

// The same for cells that hold the picture of was (other pixels of that
// size): only the cells whose blocks differ are worked out again, so the
// cost is that of the blocks that changed (and a look at every pixel).
void shrinkchanged(const termfit &fit, const uint8_t *pixels, const uint8_t *was, uint8_t *cells);

// How a terminal is told each palette colour: the SGR parameters that make it
// the foreground and the background.
struct termpalette {
    char fg[NCOLORS][20];
    char bg[NCOLORS][20];
};

// The codes for a terminal's colours: each palette colour as itself (24-bit),
// as the nearest entry of the 256-colour palette, or as its ANSI colour.
void termpalettefor(termcolours colours, termpalette &pal);

// The entry of the 256-colour palette nearest to c: of its 6x6x6 cube and 24
// greys (16-255), whose colours are the same on every terminal; the first 16
// are each terminal's own.
int nearest256(rgb c);

// Bytes the worst update of a picture that size can take: room to allocate
// once, so no update needs to.
size_t updatebound(const termfit &fit);

// Append to out the bytes that turn a terminal showing was into one showing
// now (the box's cells each), and return how many: only the cells that
// differ, colours set only where they change, the cursor moved only where the
// next changed cell is not where the last one left it. With was null, the
// screen is cleared to black and every cell of the box sent. Nothing
// changed, nothing sent. out holds at least updatebound(fit) bytes.
size_t encodeupdate(const termfit &fit, const termpalette &pal, const uint8_t *was,
                    const uint8_t *now, char *out);
