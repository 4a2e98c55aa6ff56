// The screen in memory and the line raster.
//
// A line is walked along its major axis, major coordinate growing. The minor
// coordinate at step t is b1 + floor((2*t*db + da) / (2*da)): the true value
// rounded to nearest, a half going up. Before walking, the steps whose pixel is
// on screen are worked out exactly, so the loop touches only those and needs
// no bounds checks, and the error term is set up for the first of them. A flat
// line is then written a row's run at a time, or near the diagonal a diagonal
// run at a time; a steep one steps an exact fixed-point minor, or for lines
// over a million pixels long the error term itself. Every build walks the same
// way.
#include "platform/screen.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

const rgb PALETTE[NCOLORS] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

namespace {

struct screen {
    uint8_t pixels[SCREENH * SCREENW];
    uint32_t version;
    uint64_t bands; // changed since screentakebands
};

screen S;

// Quotients for a positive divisor, rounded down and up.
int64_t floordiv(int64_t n, int64_t d) {
    int64_t q = n / d;
    return (n % d != 0 && n < 0) ? q - 1 : q;
}

int64_t ceildiv(int64_t n, int64_t d) {
    return -floordiv(-n, d);
}

// The walks below write count pixels from px, one major step at a time; the
// minor at step s is floor((e + s*twodb) / twoda) rows of bstride further on,
// with 0 <= e < twoda, 0 <= twodb <= twoda and count <= 640.

// A pixel a step (steep lines, and flat ones whose rows hold one or two
// pixels), in fixed point with 52 fraction bits.
// v = (e + s*twodb) * ceil(2^52 / twoda) overshoots the true value by less than
// 640 * twoda / 2^52, which for twoda up to 2^21 is below 1 / twoda, the
// smallest gap to the next integer, so the integer part is always right. No
// compare a step, the strides constants, and STEPS steps a pass each from v: a
// WebAssembly engine checks for interrupts on every pass of a loop and keeps
// few values in registers, and natively the stores of a pass overlap.
constexpr int FRACTIONBITS = 52;
constexpr int64_t FIXEDMAXD = int64_t{1} << 21;
constexpr int STEPS = 8;

// ceil(2^52 / d), the fixed point's scale for the divisor d, which is always
// even (twice a delta). A 64-bit divide costs more than the rest of a short
// line's set-up, so the divisors of lines up to SCALEHALVES pixels long come
// from a table, filled at start-up: made at compile time it would be 8 kB
// more for the page to download.
constexpr int64_t SCALEHALVES = 1024;

uint64_t fixedscaledivide(uint64_t d) {
    return ((uint64_t{1} << FRACTIONBITS) + d - 1) / d;
}

struct scaletable {
    uint64_t of[SCALEHALVES + 1]; // of[h]: the scale for d = 2h
    scaletable() {
        of[0] = 0;
        for (int64_t h = 1; h <= SCALEHALVES; ++h) of[h] = fixedscaledivide(uint64_t(2 * h));
    }
};

const scaletable SCALES;

uint64_t fixedscale(uint64_t d) {
    return d <= 2 * SCALEHALVES ? SCALES.of[d / 2] : fixedscaledivide(d);
}

// A steep line leaning left steps w = ~v down instead: w >> 52 is MINORTOP -
// (v >> 52), so the minor's sign folds into the address's constant part and
// each pixel costs an add, a shift and its store. (For flat lines the minor is
// multiplied by the row's stride anyway, and the extra constants cost more.)
constexpr int64_t MINORTOP = (int64_t{1} << (64 - FRACTIONBITS)) - 1;

template <ptrdiff_t astride, ptrdiff_t bstride>
void fixedsteps(uint8_t *px, int64_t count, uint64_t v, uint64_t step, uint8_t color) {
    constexpr bool down = bstride == -1;
    constexpr ptrdiff_t bmul = down ? 1 : bstride;
    if constexpr (down) {
        px -= MINORTOP;
        v = ~v;
    }
    auto minor = [](uint64_t u) { return static_cast<int64_t>(u >> FRACTIONBITS); };
    // Steep lines take each step's v from the last one's, one value live
    // through the pass: v + k*step kept a constant for every k, too many for
    // the web build's registers. Flat ones keep the products, which natively
    // overlap better with their multiplies by the row's stride.
    auto pass = [&] {
        uint64_t u = v;
        for (int k = 0; k < STEPS; ++k) {
            if constexpr (astride == 1) {
                px[k + minor(down ? v - k * step : v + k * step) * bmul] = color;
            } else {
                px[k * astride + minor(u) * bmul] = color;
                u = down ? u - step : u + step;
            }
        }
    };
    if (count >= STEPS) {
        for (; count > STEPS; count -= STEPS) {
            pass();
            px += STEPS * astride;
            v = down ? v - STEPS * step : v + STEPS * step;
        }
        // The last pass ends on the last step, going over a few pixels again
        // in the same colour rather than taking a loop of its own.
        const int64_t back = STEPS - count;
        px -= back * astride;
        v = down ? v + back * step : v - back * step;
        pass();
        return;
    }
    for (; count > 0; --count) {
        px[minor(v) * bmul] = color;
        px += astride;
        v = down ? v - step : v + step;
    }
}

template <ptrdiff_t astride, ptrdiff_t bstride>
void fixedwalk(uint8_t *px, int64_t count, int64_t e, int64_t twoda, int64_t twodb, uint8_t color) {
    const uint64_t scale = fixedscale(static_cast<uint64_t>(twoda));
    fixedsteps<astride, bstride>(px, count, static_cast<uint64_t>(e) * scale,
                                 static_cast<uint64_t>(twodb) * scale, color);
}

// Flat lines whose rows hold one or two pixels (slopes from 1/2 to 1) hold
// theirs in diagonal runs instead: the minor moves every step but at the
// axial steps, the j-th of which (j >= 1) is at step
// floor((e + (j-1)*twoda) / g) + 1 with g = twoda - twodb, in the same fixed
// point with ceil(2^52 / g). (Its numerators stay below 642 * twoda and g
// below twoda, so the integer part is exact as above.) Every whole run is Q
// or Q + 1 steps, Q = floor(twoda / g) from 2 up to DIAGONALMAX; a run costs
// an add, a shift and a multiply for its start and Q + 1 stores at constant
// strides, the last at its end.
constexpr int64_t DIAGONALMAX = 8;

// The n pixels (1 <= n <= Q + 1) of a run from p, stride d, in Q + 1 stores
// clamped to the run, none of them a branch.
template <ptrdiff_t d, int Q> void shortrun(uint8_t *p, int64_t n, uint8_t color) {
    const int64_t last = n - 1;
    for (int64_t k = 0; k <= Q; ++k) p[(k < last ? k : last) * d] = color;
}

template <ptrdiff_t astride, ptrdiff_t bstride, int Q>
void diagonalruns(uint8_t *px, int64_t count, uint64_t v, uint64_t step, uint8_t color) {
    constexpr ptrdiff_t d = astride + bstride;
    // The first run, steps 0 up to the first axial step t.
    int64_t t = static_cast<int64_t>(v >> FRACTIONBITS) + 1;
    if (t >= count) {
        shortrun<d, Q>(px, count, color);
        return;
    }
    shortrun<d, Q>(px, t, color);
    // Run j's pixels are at base + s*d with base = px - j*bstride.
    uint8_t *base = px - bstride;
    uint8_t *run = base + t * d;
    for (;;) {
        v += step;
        const int64_t next = static_cast<int64_t>(v >> FRACTIONBITS) + 1;
        if (next >= count) break;
        for (int k = 0; k < Q; ++k) run[k * d] = color;
        base -= bstride;
        uint8_t *const after = base + next * d;
        after[-astride] = color; // the run's last pixel, one axial step back
        run = after;
        t = next;
    }
    shortrun<d, Q>(run, count - t, color);
}

// A line at exactly 45 degrees: one run, count pixels at stride d, STEPS a
// pass, the last pass ending on the last pixel.
template <ptrdiff_t d> void straightrun(uint8_t *px, int64_t count, uint8_t color) {
    auto pass = [&](uint8_t *p) {
        for (int k = 0; k < STEPS; ++k) p[k * d] = color;
    };
    if (count < STEPS) {
        for (int64_t k = 0; k < count; ++k) px[k * d] = color;
        return;
    }
    for (; count > STEPS; count -= STEPS) {
        pass(px);
        px += STEPS * d;
    }
    pass(px - (STEPS - count) * d);
}

// Whether the line is one for diagonal runs (twodb <= twoda < 2*twodb, Q up
// to DIAGONALMAX, or a single run), and if so drawn.
template <ptrdiff_t astride, ptrdiff_t bstride>
bool diagonalwalk(uint8_t *px, int64_t count, int64_t e, int64_t twoda, int64_t twodb,
                  uint8_t color) {
    const int64_t g = twoda - twodb;
    if (g == 0) {
        straightrun<astride + bstride>(px, count, color);
        return true;
    }
    if (2 * g >= twoda || twoda >= (DIAGONALMAX + 1) * g) return false;
    const uint64_t scale = fixedscale(static_cast<uint64_t>(g));
    const uint64_t v = static_cast<uint64_t>(e) * scale;
    const uint64_t step = static_cast<uint64_t>(twoda) * scale;
    switch (step >> FRACTIONBITS) {
    case 2:
        diagonalruns<astride, bstride, 2>(px, count, v, step, color);
        break;
    case 3:
        diagonalruns<astride, bstride, 3>(px, count, v, step, color);
        break;
    case 4:
        diagonalruns<astride, bstride, 4>(px, count, v, step, color);
        break;
    case 5:
        diagonalruns<astride, bstride, 5>(px, count, v, step, color);
        break;
    case 6:
        diagonalruns<astride, bstride, 6>(px, count, v, step, color);
        break;
    case 7:
        diagonalruns<astride, bstride, 7>(px, count, v, step, color);
        break;
    default:
        diagonalruns<astride, bstride, 8>(px, count, v, step, color);
        break;
    }
    return true;
}

// Lines too long for the fixed point: the error term itself, compared against
// zero as f = e - twoda in [-twoda, 0).
template <ptrdiff_t astride, ptrdiff_t bstride>
void errorsteps(uint8_t *px, int64_t count, int64_t e, int64_t twoda, int64_t twodb,
                uint8_t color) {
    int64_t f = e - twoda;
    for (; count > 0; --count) {
        *px = color;
        px += astride;
        f += twodb;
        if (f >= 0) {
            f -= twoda;
            px += bstride;
        }
    }
}

// Steep lines: one pixel a row.
template <ptrdiff_t bstride>
void steepwalk(uint8_t *px, int64_t count, int64_t e, int64_t twoda, int64_t twodb, uint8_t color) {
    if (twoda > FIXEDMAXD)
        errorsteps<SCREENW, bstride>(px, count, e, twoda, twodb, color);
    else
        fixedwalk<SCREENW, bstride>(px, count, e, twoda, twodb, color);
}

// Flat lines, a row's run at a time. Row k of the walk (k >= 1) starts at the
// first step s with e + s*twodb >= k*twoda, that is at
// floor((k*twoda + twodb - 1 - e) / twodb), worked out in the same fixed point
// as above, now with ceil(2^52 / twodb). For q = floor(twoda / twodb) from 2
// up to WIDEROWS, the row starts looked at (up to count + q + 1) stay within
// the 12 integer bits and their numerators below 642 * 2^21, so the integer
// part is again exact. Each row's start thus comes from an add and a shift,
// nothing carried from row to row but the sum, and every whole row is q or
// q + 1 steps.

// n bytes of colour from p, 1 <= n <= 640, in at most two stores that may
// overlap (or one fill): a run's pixels are all on one row.
template <int W> void putbytes(uint8_t *p, uint64_t pattern) {
    if constexpr (W == 16) {
        memcpy(p, &pattern, 8);
        memcpy(p + 8, &pattern, 8);
    } else {
        memcpy(p, &pattern, W);
    }
}

void putrun(uint8_t *p, int64_t n, uint64_t pattern) {
    if (n >= 16) {
        memset(p, static_cast<uint8_t>(pattern), static_cast<size_t>(n));
    } else if (n >= 8) {
        putbytes<8>(p, pattern);
        putbytes<8>(p + n - 8, pattern);
    } else if (n >= 4) {
        putbytes<4>(p, pattern);
        putbytes<4>(p + n - 4, pattern);
    } else if (n >= 2) {
        putbytes<2>(p, pattern);
        putbytes<2>(p + n - 2, pattern);
    } else {
        *p = static_cast<uint8_t>(pattern);
    }
}

// The rows after the first, from the one whose run starts at step pos (pos <
// count) and whose start in fixed point is v: each whole row as two stores of
// W bytes (W <= q < 2W, so its q or q + 1 bytes are covered), W 0 meaning a
// fill; the last row, cut short by count, as putrun writes it.
template <ptrdiff_t bstride, int W>
void flatrows(uint8_t *row, int64_t count, int64_t pos, uint64_t v, uint64_t step,
              uint64_t pattern) {
    for (;;) {
        v += step;
        const int64_t end = static_cast<int64_t>(v >> FRACTIONBITS);
        if (end >= count) break;
        if constexpr (W == 0) {
            memset(row + pos, static_cast<uint8_t>(pattern), static_cast<size_t>(end - pos));
        } else {
            putbytes<W>(row + pos, pattern);
            putbytes<W>(row + end - W, pattern);
        }
        row += bstride;
        pos = end;
    }
    putrun(row + pos, count - pos, pattern);
}

constexpr int64_t WIDEROWS = 1024;

template <ptrdiff_t bstride>
void flatwalk(uint8_t *px, int64_t count, int64_t e, int64_t twoda, int64_t twodb, uint8_t color) {
    if (twodb == 0) {
        memset(px, color, static_cast<size_t>(count));
        return;
    }
    // Rows wider than the screen: the walk meets one row's end at most.
    if (twoda >= WIDEROWS * twodb) {
        const uint64_t pattern = uint64_t{color} * 0x0101010101010101u;
        const int64_t pos = (twoda - e - 1) / twodb + 1;
        if (pos >= count) {
            putrun(px, count, pattern);
        } else {
            putrun(px, pos, pattern);
            putrun(px + bstride + pos, count - pos, pattern);
        }
        return;
    }
    if (twoda > FIXEDMAXD) {
        errorsteps<1, bstride>(px, count, e, twoda, twodb, color);
        return;
    }
    // Rows of one or two pixels: diagonal runs, or a pixel at a time for the
    // slopes just under 1, whose runs are long and vary.
    if (twoda < 2 * twodb) {
        if (!diagonalwalk<1, bstride>(px, count, e, twoda, twodb, color))
            fixedwalk<1, bstride>(px, count, e, twoda, twodb, color);
        return;
    }
    const uint64_t scale = fixedscale(static_cast<uint64_t>(twodb));
    const uint64_t step = static_cast<uint64_t>(twoda) * scale;
    const uint64_t v = static_cast<uint64_t>(twoda + twodb - 1 - e) * scale;
    const int64_t q = static_cast<int64_t>(step >> FRACTIONBITS);
    const uint64_t pattern = uint64_t{color} * 0x0101010101010101u;
    // The first row, from step 0 to the start of the second.
    const int64_t pos = static_cast<int64_t>(v >> FRACTIONBITS);
    if (pos >= count) {
        putrun(px, count, pattern);
        return;
    }
    putrun(px, pos, pattern);
    uint8_t *row = px + bstride;
    if (q >= 32)
        flatrows<bstride, 0>(row, count, pos, v, step, pattern);
    else if (q >= 16)
        flatrows<bstride, 16>(row, count, pos, v, step, pattern);
    else if (q >= 8)
        flatrows<bstride, 8>(row, count, pos, v, step, pattern);
    else if (q >= 4)
        flatrows<bstride, 4>(row, count, pos, v, step, pattern);
    else
        flatrows<bstride, 2>(row, count, pos, v, step, pattern);
}

// Draw the on-screen part of the line from major a1 to a1 + da (da > 0) whose
// minor starts at b1 and moves db (|db| <= da): x the major axis when FLAT,
// else y. Returns whether any pixel was written.
//
// Every 64-bit product below is bounded: deltas are below 2^32, and once the
// start is on screen the remaining steps and minor distances are below 2^11.
template <bool FLAT> bool walkline(int64_t a1, int64_t b1, int64_t da, int64_t db, uint8_t color) {
    constexpr int64_t alimit = FLAT ? SCREENW : SCREENH;
    constexpr int64_t blimit = FLAT ? SCREENH : SCREENW;
    constexpr ptrdiff_t astride = FLAT ? 1 : SCREENW;
    constexpr ptrdiff_t bstride = FLAT ? SCREENW : 1;
    // A falling minor is walked in the mirror b -> -b so it only ever grows;
    // there "a half goes up" turns into "a half goes down", hence da - 1.
    int64_t offset = da;
    int64_t blo = 0;
    int64_t bhi = blimit - 1;
    const bool falling = db < 0;
    if (falling) {
        b1 = -b1;
        db = -db;
        offset = da - 1;
        blo = -(blimit - 1);
        bhi = 0;
    }
    const int64_t twoda = 2 * da;
    const int64_t twodb = 2 * db;

    // Steps whose major coordinate is on screen.
    const int64_t ta = std::max<int64_t>(0, -a1);
    const int64_t tb = std::min<int64_t>(da, alimit - 1 - a1);
    if (ta > tb) return false;

    // Minor at step ta and its error term e in [0, 2da): the minor at step
    // ta + s is b + floor((e + s*twodb) / twoda). ta*db is split by da first so
    // nothing passes 64 bits.
    int64_t b = b1;
    int64_t e = offset;
    if (ta > 0) {
        const uint64_t p = static_cast<uint64_t>(ta) * static_cast<uint64_t>(db);
        b += static_cast<int64_t>(p / static_cast<uint64_t>(da));
        e += 2 * static_cast<int64_t>(p % static_cast<uint64_t>(da));
    }
    if (e >= twoda) {
        e -= twoda;
        ++b;
    }

    // The minor moves at most one a step, so over the n steps left it stays
    // within [b, b + n].
    const int64_t n = tb - ta;
    if (b > bhi || b + n < blo) return false;
    int64_t s0 = 0;
    int64_t s1 = n;
    if (b < blo) {
        if (db == 0) return false;
        s0 = ceildiv(2 * (blo - b) * da - e, twodb);
    }
    if (b + n > bhi && db > 0) s1 = std::min(n, floordiv(2 * (bhi - b + 1) * da - e - 1, twodb));
    if (s0 > s1) return false;
    if (s0 > 0) {
        const int64_t num = e + s0 * twodb;
        b += num / twoda;
        e = num % twoda;
    }

    uint8_t *px = S.pixels + (a1 + ta + s0) * astride + (falling ? -b : b) * bstride;
    const int64_t count = s1 - s0 + 1;
    if constexpr (FLAT) {
        if (falling)
            flatwalk<-SCREENW>(px, count, e, twoda, twodb, color);
        else
            flatwalk<SCREENW>(px, count, e, twoda, twodb, color);
    } else {
        if (falling)
            steepwalk<-1>(px, count, e, twoda, twodb, color);
        else
            steepwalk<1>(px, count, e, twoda, twodb, color);
    }
    return true;
}

// The bands of rows lo..hi, clipped to the screen; none when the range misses it.
uint64_t bandsof(int64_t lo, int64_t hi) {
    if (hi < 0 || lo >= SCREENH) return 0;
    const int first = int(std::max<int64_t>(lo, 0)) / SCREENBANDROWS;
    const int last = int(std::min<int64_t>(hi, SCREENH - 1)) / SCREENBANDROWS;
    return (ALLBANDS >> (SCREENBANDS - 1 - last)) & (ALLBANDS << first);
}

} // namespace

const uint8_t *screenpixels() {
    return S.pixels;
}

uint32_t screenversion() {
    return S.version;
}

uint64_t screentakebands() {
    const uint64_t bands = S.bands;
    S.bands = 0;
    return bands;
}

uint8_t *screenwritable() {
    return S.pixels;
}

void screentouched() {
    ++S.version;
    S.bands = ALLBANDS;
}

void clearscreen() {
    memset(S.pixels, 0, sizeof S.pixels);
    ++S.version;
    S.bands = ALLBANDS;
}

void drawline(int x1, int y1, int x2, int y2, int color) {
    const uint8_t c = static_cast<uint8_t>(color & (NCOLORS - 1));
    int64_t ax = x1, ay = y1, bx = x2, by = y2;
    int64_t dx = bx - ax;
    int64_t dy = by - ay;
    bool drawn;
    if ((dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy)) {
        if (dx < 0) {
            std::swap(ax, bx);
            std::swap(ay, by);
            dx = -dx;
            dy = -dy;
        }
        if (dx == 0) {
            drawn = ax >= 0 && ax < SCREENW && ay >= 0 && ay < SCREENH;
            if (drawn) S.pixels[ay * SCREENW + ax] = c;
        } else {
            drawn = walkline<true>(ax, ay, dx, dy, c);
        }
    } else {
        if (dy < 0) {
            std::swap(ax, bx);
            std::swap(ay, by);
            dx = -dx;
            dy = -dy;
        }
        drawn = walkline<false>(ay, ax, dy, dx, c);
    }
    if (drawn) {
        ++S.version;
        S.bands |= bandsof(std::min(y1, y2), std::max(y1, y2));
    }
}

bool changedspan(const uint8_t *now, const uint8_t *was, int n, int &first, int &last) {
    if (memcmp(now, was, size_t(n)) == 0) return false;
    first = 0;
    while (now[first] == was[first]) first++;
    last = n - 1;
    while (now[last] == was[last]) last--;
    return true;
}
