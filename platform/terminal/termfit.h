// The terminal view's picture as pure functions: where the screen sits in a
// terminal of cols x rows cells, how a block of pixels becomes one half cell,
// and the bytes that take the terminal from one picture to the next.
//
// A cell is one column wide and two half rows tall, and shows two colours
// with an upper half block: foreground on top, background below. A half cell
// is about square on a usual terminal font, so it stands for a square block
// of pixels.
#pragma once

#include <cstddef>
#include <cstdint>

// The picture in a terminal, in half cells: it spans columns
// left..left+width-1 and half rows top..top+height-1 of the terminal's
// cols x 2*rows half cells. Black all around.
struct termfit {
    int cols, rows;    // the terminal, in cells
    int srcw, srch;    // the picture's size in pixels
    int left, top;     // first column and half row of the picture
    int width, height; // columns and half rows it takes
};

// The largest picture of srcw x srch's shape (to the nearest half cell) that
// fits, centred; never larger than one half cell per pixel. A terminal of no
// cells gets a picture of none.
termfit fitpicture(int srcw, int srch, int cols, int rows);

// A cell's two colours: the upper half's palette index in the high four bits,
// the lower half's in the low four.
constexpr uint8_t cellof(int upper, int lower) {
    return uint8_t(upper << 4 | lower);
}
constexpr int upperof(uint8_t cell) {
    return cell >> 4;
}
constexpr int lowerof(uint8_t cell) {
    return cell & 15;
}

// The colour one half cell shows for a block of w x h palette indices (w, h
// > 0) whose rows lie stride bytes apart: the colour covering most of the
// block apart from black, a tie going to the later palette entry (the bright
// half); black only when the whole block is black. So a line one pixel wide
// keeps its own colour at any size, where an average would dim it into its
// background.
int blockcolor(const uint8_t *block, int stride, int w, int h);

// All cols x rows cells of the terminal for the pixels (fit.srcw x fit.srch
// palette indices, row by row), left to right and top to bottom.
void shrinkpicture(const termfit &fit, const uint8_t *pixels, uint8_t *cells);

// Bytes the worst update of a terminal that size can take: room to allocate
// once, so no update needs to.
size_t updatebound(const termfit &fit);

// Append to out the bytes that turn a terminal showing was into one showing
// now (cols x rows cells each), and return how many: only the cells that
// differ, colours set only where they change, the cursor moved only where the
// next changed cell is not where the last one left it. With was null,
// every cell is sent. Nothing changed, nothing sent. out holds at least
// updatebound(fit) bytes.
size_t encodeupdate(const termfit &fit, const uint8_t *was, const uint8_t *now, char *out);
