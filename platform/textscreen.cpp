/*
 * Keeps a grid of characters with a cursor and paints it as pixels. textwrite changes only the
 * caller's textscreen, through put and newline, which keep the cursor inside the grid. textdraw
 * then repaints every cell from that state.
 */
#include "platform/textscreen.h"

#include <cstring>

#include "platform/textfont.h"

namespace {

void newline(textscreen &t) {
    t.col = 0;
    if (++t.row < TEXTROWS) return;
    // Rows 1 to 24 move onto 0 to 23; the ranges overlap, so memcpy would not do.
    memmove(t.cells[0], t.cells[1], sizeof t.cells - sizeof t.cells[0]);
    memset(t.cells[TEXTROWS - 1], ' ', sizeof t.cells[0]);
    t.row = TEXTROWS - 1;
}

void put(textscreen &t, char c) {
    t.cells[t.row][t.col] = c;
    // Wraps at once: a byte put in column 79 leaves the cursor on the next line, so a '\n' after
    // it skips a line.
    if (++t.col == TEXTCOLS) newline(t);
}

} // namespace

void textclear(textscreen &t) {
    memset(t.cells, ' ', sizeof t.cells);
    t.row = 0;
    t.col = 0;
}

void textwrite(textscreen &t, const char *bytes, size_t n) {
    for (size_t i = 0; i < n; i++) {
        switch (bytes[i]) {
        case '\n':
            newline(t);
            break;
        case '\r':
            t.col = 0;
            break;
        case '\b':
            if (t.col > 0) t.col--;
            break;
        case '\t':
            // Writes at least one space: column 8 goes to 16, and from 72 the wrap to 0 ends the
            // loop.
            do put(t, ' ');
            while (t.col % 8 != 0);
            break;
        case '\a':
            break;
        default:
            put(t, bytes[i]);
            break;
        }
    }
}

void textdraw(const textscreen &t, bool cursor, uint8_t *pixels, ptrdiff_t stride) {
    static const uint8_t BLANK[FONTH] = {};
    for (int r = 0; r < TEXTROWS; r++) {
        for (int c = 0; c < TEXTCOLS; c++) {
            const unsigned char ch = static_cast<unsigned char>(t.cells[r][c]);
            const uint8_t *glyph =
                ch >= FONTFIRST && ch <= FONTLAST ? FONTGLYPHS[ch - FONTFIRST] : BLANK;
            const bool here = cursor && r == t.row && c == t.col;
            uint8_t *cell = pixels + ptrdiff_t(r) * CELLH * stride + c * CELLW;
            for (int y = 0; y < CELLH; y++) {
                // The cursor replaces the glyph's rows 13 and 14; the stored byte stays.
                const uint8_t bits = here && y >= CURSORTOP && y <= CURSORBOTTOM ? 0xff : glyph[y];
                uint8_t *px = cell + ptrdiff_t(y) * stride;
                for (int x = 0; x < CELLW; x++) px[x] = (bits & (0x80 >> x)) ? TEXTFG : TEXTBG;
            }
        }
    }
}
