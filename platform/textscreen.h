// The old 80x25 text mode as pure code: the characters on the screen and the
// cursor, what writing bytes does to them (line feeds, wrapping at column 80,
// scrolling at row 25), and the cells drawn as 8x16 pixels. No output, no
// clock: the text console (textconsole.h) feeds it and shows the result.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int TEXTCOLS = 80;
constexpr int TEXTROWS = 25;
constexpr int CELLW = 8;
constexpr int CELLH = 16;
constexpr int TEXTW = TEXTCOLS * CELLW; // 640
constexpr int TEXTH = TEXTROWS * CELLH; // 400
// Light grey on black, as the text mode starts.
constexpr int TEXTFG = 7;
constexpr int TEXTBG = 0;
// The cursor: two scan lines near the foot of its cell.
constexpr int CURSORTOP = 13;
constexpr int CURSORBOTTOM = 14;

struct textscreen {
    char cells[TEXTROWS][TEXTCOLS]; // the byte written there; ' ' for none
    int row, col;                   // the cursor, where the next byte goes
};

// Blank, the cursor at the top left.
void textclear(textscreen &t);

// Bytes as the old console wrote them: '\n' starts a new line (the C
// library's text mode added the carriage return), '\r' goes to the start of
// the line, '\b' one column back within it, '\t' to the next multiple of 8,
// '\a' rings no bell here and moves nothing. Every other byte takes a cell
// and moves the cursor on; past column 80 it goes to the next line, and past
// row 25 every line moves up one and the last comes in blank.
void textwrite(textscreen &t, const char *bytes, size_t n);

// The whole 640x400 text area into pixels (palette indices, stride bytes a
// row): each cell's glyph in TEXTFG on TEXTBG, a byte without a glyph (not
// printable ASCII) as a blank cell, and with cursor set the cursor's lines
// in its cell.
void textdraw(const textscreen &t, bool cursor, uint8_t *pixels, ptrdiff_t stride);
