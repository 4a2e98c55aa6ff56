// The terminal view's fit, shrink and update bytes.
#include "platform/terminal/termfit.h"

#include <cstdio>
#include <cstring>

namespace {

// Most bytes one cell can take: a cursor move to a five-digit row and column
// (14), both colours' parameters (at most 16 each, and 4 around them) and the
// glyph (3).
constexpr size_t CELLBYTES = 56;
// The clear before a whole picture: a reset, the black background, erase.
constexpr size_t CLEARBYTES = 40;

constexpr char UPPERHALF[] = "\xe2\x96\x80"; // U+2580, in UTF-8

// The EGA palette's colours among the ANSI ones (black, red, green, yellow,
// blue, magenta, cyan, white), the bright half eight on.
constexpr int ANSIOF[NCOLORS] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// The levels of the 256-colour palette's cube, and its greys.
constexpr int CUBE[6] = {0, 95, 135, 175, 215, 255};
constexpr int GREYS = 24;

int rounddiv(int n, int d) {
    return (2 * n + d) / (2 * d);
}

char *putdec(char *p, int v) {
    char digits[12];
    int n = 0;
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v > 0);
    while (n > 0) *p++ = digits[--n];
    return p;
}

char *putstr(char *p, const char *s) {
    const size_t n = strlen(s);
    memcpy(p, s, n);
    return p + n;
}

rgb colourof256(int n) {
    if (n >= 16 + 216) {
        const uint8_t grey = uint8_t(8 + 10 * (n - 16 - 216));
        return {grey, grey, grey};
    }
    n -= 16;
    return {uint8_t(CUBE[n / 36]), uint8_t(CUBE[n / 6 % 6]), uint8_t(CUBE[n % 6])};
}

int distance(rgb a, rgb b) {
    const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

} // namespace

termfit fitpicture(int srcw, int srch, int cols, int rows, int halves) {
    termfit fit{cols, rows, srcw, srch, halves, 0, 0, 0, 0, 0, 0};
    if (cols <= 0 || rows <= 0 || srcw <= 0 || srch <= 0) {
        fit.cols = cols > 0 ? cols : 0;
        fit.rows = rows > 0 ? rows : 0;
        return fit;
    }
    // A picture row is 2/halves pixels of height for each pixel of width: the
    // most rows a picture can have is srch*halves/2, and a width w has
    // w*srch*halves/(2*srcw) rows. Whichever side runs out first sets the
    // size; the other follows the shape, rounded, which cannot pass the
    // terminal since the exact value does not.
    const int64_t units = int64_t(halves) * rows;
    const int most = srch * halves / 2;
    if (int64_t(cols) * srch * halves <= units * 2 * srcw) {
        fit.width = cols < srcw ? cols : srcw;
        fit.height = rounddiv(fit.width * srch * halves, 2 * srcw);
    } else {
        fit.height = units < most ? int(units) : most;
        fit.width = rounddiv(fit.height * 2 * srcw, srch * halves);
    }
    if (fit.width < 1) fit.width = 1;
    if (fit.height < 1) fit.height = 1;
    fit.left = (cols - fit.width) / 2;
    // With half blocks the top is kept to a cell's edge, to the nearest one,
    // so the picture touches no more cell rows than its height needs.
    const int64_t spare = units - fit.height;
    fit.top = halves == 2 ? int((spare + 2) / 4 * 2) : int(spare / 2);
    fit.boxtop = fit.top / halves;
    fit.boxrows = (fit.top + fit.height - 1) / halves - fit.boxtop + 1;
    return fit;
}

int blockcolor(const uint8_t *block, int stride, int w, int h) {
    int counts[NCOLORS] = {};
    unsigned present = 0;
    for (int y = 0; y < h; y++, block += stride) {
        for (int x = 0; x < w; x++) {
            const unsigned p = block[x] & (NCOLORS - 1);
            counts[p]++;
            present |= 1u << p;
        }
    }
    present &= ~1u; // black counts for nothing
    if (present == 0) return 0;
    // Only the colours that are there; in a small block that is one or two.
    int best = __builtin_ctz(present);
    for (unsigned rest = present & (present - 1); rest; rest &= rest - 1) {
        const int c = __builtin_ctz(rest);
        if (counts[c] >= counts[best]) best = c;
    }
    return best;
}

void shrinkpicture(const termfit &fit, const uint8_t *pixels, uint8_t *cells) {
    for (int r = 0; r < fit.boxrows; r++) {
        uint8_t *row = cells + size_t(r) * size_t(fit.width);
        memset(row, 0, size_t(fit.width));
        for (int half = 0; half < fit.halves; half++) {
            const int y = (fit.boxtop + r) * fit.halves + half - fit.top;
            if (y < 0 || y >= fit.height) continue;
            const int sy0 = y * fit.srch / fit.height;
            const int sy1 = (y + 1) * fit.srch / fit.height;
            // The upper half in the high bits; a whole cell in both.
            const int shift = fit.halves == 2 && half == 0 ? 4 : 0;
            const int both = fit.halves == 1;
            const uint8_t *src = pixels + size_t(sy0) * size_t(fit.srcw);
            // Block x spans srcw*x/width up to srcw*(x+1)/width, stepped
            // without a division per block.
            const int step = fit.srcw / fit.width;
            const int spare = fit.srcw % fit.width;
            int sx0 = 0;
            int carry = 0;
            for (int x = 0; x < fit.width; x++) {
                int sx1 = sx0 + step;
                carry += spare;
                if (carry >= fit.width) {
                    carry -= fit.width;
                    sx1++;
                }
                const int c = blockcolor(src + sx0, fit.srcw, sx1 - sx0, sy1 - sy0);
                row[x] |= uint8_t(c << shift | (both ? c << 4 : 0));
                sx0 = sx1;
            }
        }
    }
}

void shrinkchanged(const termfit &fit, const uint8_t *pixels, const uint8_t *was, uint8_t *cells) {
    // Columns of blocks a row's changes touch, a bit each.
    constexpr int WORDS = (SCREENW + 63) / 64;
    if (fit.width > 64 * WORDS || fit.width <= 0) return shrinkpicture(fit, pixels, cells);
    for (int r = 0; r < fit.boxrows; r++) {
        uint8_t *row = cells + size_t(r) * size_t(fit.width);
        for (int half = 0; half < fit.halves; half++) {
            const int y = (fit.boxtop + r) * fit.halves + half - fit.top;
            if (y < 0 || y >= fit.height) continue;
            const int sy0 = y * fit.srch / fit.height;
            const int sy1 = (y + 1) * fit.srch / fit.height;
            uint64_t dirty[WORDS] = {};
            bool any = false;
            for (int sy = sy0; sy < sy1; sy++) {
                const uint8_t *now = pixels + size_t(sy) * size_t(fit.srcw);
                const uint8_t *then = was + size_t(sy) * size_t(fit.srcw);
                if (memcmp(now, then, size_t(fit.srcw)) == 0) continue;
                // Eight pixels at a time; each that differs marks the blocks
                // its pixels lie in.
                for (int x = 0; x < fit.srcw; x += 8) {
                    const int n = fit.srcw - x < 8 ? fit.srcw - x : 8;
                    if (memcmp(now + x, then + x, size_t(n)) == 0) continue;
                    const int b0 = int((int64_t(x + 1) * fit.width - 1) / fit.srcw);
                    const int b1 = int((int64_t(x + n) * fit.width - 1) / fit.srcw);
                    for (int b = b0; b <= b1; b++) dirty[b / 64] |= uint64_t{1} << (b % 64);
                    any = true;
                }
            }
            if (!any) continue;
            const int shift = fit.halves == 2 && half == 0 ? 4 : 0;
            const uint8_t keep = fit.halves == 1 ? 0 : uint8_t(shift ? 0x0f : 0xf0);
            const uint8_t *src = pixels + size_t(sy0) * size_t(fit.srcw);
            for (int w = 0; w < WORDS; w++) {
                for (uint64_t bits = dirty[w]; bits; bits &= bits - 1) {
                    const int b = w * 64 + __builtin_ctzll(bits);
                    const int sx0 = int(int64_t(b) * fit.srcw / fit.width);
                    const int sx1 = int(int64_t(b + 1) * fit.srcw / fit.width);
                    const int c = blockcolor(src + sx0, fit.srcw, sx1 - sx0, sy1 - sy0);
                    row[b] = uint8_t((row[b] & keep) | c << shift | (fit.halves == 1 ? c << 4 : 0));
                }
            }
        }
    }
}

int nearest256(rgb c) {
    int best = 16;
    for (int n = 16; n < 16 + 216 + GREYS; n++)
        if (distance(colourof256(n), c) < distance(colourof256(best), c)) best = n;
    return best;
}

void termpalettefor(termcolours colours, termpalette &pal) {
    for (int i = 0; i < NCOLORS; i++) {
        const rgb c = PALETTE[i];
        if (colours == TERMCOLOURS_24BIT) {
            snprintf(pal.fg[i], sizeof pal.fg[i], "38;2;%d;%d;%d", c.r, c.g, c.b);
            snprintf(pal.bg[i], sizeof pal.bg[i], "48;2;%d;%d;%d", c.r, c.g, c.b);
        } else if (colours == TERMCOLOURS_256) {
            snprintf(pal.fg[i], sizeof pal.fg[i], "38;5;%d", nearest256(c));
            snprintf(pal.bg[i], sizeof pal.bg[i], "48;5;%d", nearest256(c));
        } else {
            const int a = ANSIOF[i];
            snprintf(pal.fg[i], sizeof pal.fg[i], "%d", a < 8 ? 30 + a : 90 + a - 8);
            snprintf(pal.bg[i], sizeof pal.bg[i], "%d", a < 8 ? 40 + a : 100 + a - 8);
        }
    }
}

size_t updatebound(const termfit &fit) {
    return size_t(fit.width) * size_t(fit.boxrows) * CELLBYTES + CLEARBYTES + 16;
}

size_t encodeupdate(const termfit &fit, const termpalette &pal, const uint8_t *was,
                    const uint8_t *now, char *out) {
    char *p = out;
    // What the terminal has now: cursor place (-1: not known) and colours
    // (-1: not known, as at the start of every update).
    int atrow = -1;
    int atcol = -1;
    int fg = -1;
    int bg = -1;
    if (!was) {
        // Black all round the box, wherever the terminal erases in the
        // background colour; the box itself is sent whole.
        p = putstr(p, "\x1b[0;");
        p = putstr(p, pal.bg[0]);
        p = putstr(p, "m\x1b[2J");
        bg = 0;
    }
    for (int r = 0; r < fit.boxrows; r++) {
        const size_t base = size_t(r) * size_t(fit.width);
        const int row = fit.boxtop + r;
        for (int x = 0; x < fit.width; x++) {
            const uint8_t cell = now[base + size_t(x)];
            if (was && was[base + size_t(x)] == cell) continue;
            const int col = fit.left + x;

            if (atrow != row || atcol != col) {
                *p++ = '\x1b';
                *p++ = '[';
                if (atrow == row && atcol >= 0 && col > atcol) {
                    if (col - atcol > 1) p = putdec(p, col - atcol);
                    *p++ = 'C';
                } else {
                    p = putdec(p, row + 1);
                    *p++ = ';';
                    p = putdec(p, col + 1);
                    *p++ = 'H';
                }
            }

            const int upper = upperof(cell);
            const int lower = lowerof(cell);
            // One colour: a blank on that background, whatever the foreground.
            const bool blank = upper == lower;
            const bool setfg = !blank && fg != upper;
            const bool setbg = bg != lower;
            if (setfg || setbg) {
                *p++ = '\x1b';
                *p++ = '[';
                if (setfg) p = putstr(p, pal.fg[upper]);
                if (setfg && setbg) *p++ = ';';
                if (setbg) p = putstr(p, pal.bg[lower]);
                *p++ = 'm';
                if (setfg) fg = upper;
                bg = lower;
            }
            if (blank) {
                *p++ = ' ';
            } else {
                memcpy(p, UPPERHALF, 3);
                p += 3;
            }

            atrow = row;
            // After the last column the cursor waits to wrap: place not known.
            atcol = col + 1 < fit.cols ? col + 1 : -1;
        }
    }
    return size_t(p - out);
}
