// The terminal view's fit, shrink and update bytes.
#include "platform/terminal/termfit.h"

#include <cstring>

#include "platform/screen.h"

namespace {

// Most bytes one cell can take: a cursor move to a five-digit row and column
// (14), both colours as 24-bit values (36) and the glyph (3).
constexpr size_t CELLBYTES = 56;

constexpr char UPPERHALF[] = "\xe2\x96\x80"; // U+2580, in UTF-8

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

char *putrgb(char *p, const char *lead, int color) {
    const rgb c = PALETTE[color];
    memcpy(p, lead, 5); // "38;2;" or "48;2;"
    p = putdec(p + 5, c.r);
    *p++ = ';';
    p = putdec(p, c.g);
    *p++ = ';';
    return putdec(p, c.b);
}

} // namespace

termfit fitpicture(int srcw, int srch, int cols, int rows) {
    termfit fit{cols, rows, srcw, srch, 0, 0, 0, 0};
    if (cols <= 0 || rows <= 0 || srcw <= 0 || srch <= 0) {
        fit.cols = cols > 0 ? cols : 0;
        fit.rows = rows > 0 ? rows : 0;
        return fit;
    }
    const int halfrows = 2 * rows;
    // Whichever side runs out first sets the size; the other follows the
    // shape, rounded, which cannot pass the terminal since the exact value
    // does not.
    if (int64_t(cols) * srch <= int64_t(halfrows) * srcw) {
        fit.width = cols < srcw ? cols : srcw;
        fit.height = rounddiv(fit.width * srch, srcw);
    } else {
        fit.height = halfrows < srch ? halfrows : srch;
        fit.width = rounddiv(fit.height * srcw, srch);
    }
    if (fit.width < 1) fit.width = 1;
    if (fit.height < 1) fit.height = 1;
    fit.left = (cols - fit.width) / 2;
    fit.top = (halfrows - fit.height) / 2;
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
    for (int r = 0; r < fit.rows; r++) {
        uint8_t *row = cells + size_t(r) * size_t(fit.cols);
        memset(row, 0, size_t(fit.cols));
        for (int half = 0; half < 2; half++) {
            const int y = 2 * r + half - fit.top;
            if (y < 0 || y >= fit.height) continue;
            const int sy0 = y * fit.srch / fit.height;
            const int sy1 = (y + 1) * fit.srch / fit.height;
            const int shift = half ? 0 : 4;
            const uint8_t *src = pixels + size_t(sy0) * size_t(fit.srcw);
            // Block x spans srcw*x/width up to srcw*(x+1)/width, stepped
            // without a division per block.
            const int step = fit.srcw / fit.width;
            const int spare = fit.srcw % fit.width;
            int sx0 = 0;
            int carry = 0;
            uint8_t *cell = row + fit.left;
            for (int x = 0; x < fit.width; x++) {
                int sx1 = sx0 + step;
                carry += spare;
                if (carry >= fit.width) {
                    carry -= fit.width;
                    sx1++;
                }
                const int c = blockcolor(src + sx0, fit.srcw, sx1 - sx0, sy1 - sy0);
                cell[x] |= uint8_t(c << shift);
                sx0 = sx1;
            }
        }
    }
}

size_t updatebound(const termfit &fit) {
    return size_t(fit.cols) * size_t(fit.rows) * CELLBYTES + 16;
}

size_t encodeupdate(const termfit &fit, const uint8_t *was, const uint8_t *now, char *out) {
    char *p = out;
    // What the terminal has now: cursor place (-1: not known) and colours
    // (-1: not known, as at the start of every update).
    int atrow = -1;
    int atcol = -1;
    int fg = -1;
    int bg = -1;
    for (int r = 0; r < fit.rows; r++) {
        const size_t base = size_t(r) * size_t(fit.cols);
        for (int c = 0; c < fit.cols; c++) {
            const uint8_t cell = now[base + size_t(c)];
            if (was && was[base + size_t(c)] == cell) continue;

            if (atrow != r || atcol != c) {
                *p++ = '\x1b';
                *p++ = '[';
                if (atrow == r && atcol >= 0 && c > atcol) {
                    if (c - atcol > 1) p = putdec(p, c - atcol);
                    *p++ = 'C';
                } else {
                    p = putdec(p, r + 1);
                    *p++ = ';';
                    p = putdec(p, c + 1);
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
                if (setfg) p = putrgb(p, "38;2;", upper);
                if (setfg && setbg) *p++ = ';';
                if (setbg) p = putrgb(p, "48;2;", lower);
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

            atrow = r;
            // After the last column the cursor waits to wrap: place not known.
            atcol = c + 1 < fit.cols ? c + 1 : -1;
        }
    }
    return size_t(p - out);
}
