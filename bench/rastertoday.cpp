// The raster as it was before the row runs, kept beside the one the program
// uses so the benchmark can measure both on the same frames in one binary:
// the native build's two-walker shape, and the web build's when compiled for
// the web.
#include "bench/rastertoday.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/screen.h"

namespace rastertoday {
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

// Fixed point with 52 fraction bits. v = (e + s*twodb) * ceil(2^52 / twoda)
// overshoots the true value by less than 640 * twoda / 2^52, which for twoda up
// to 2^21 is below 1 / twoda, the smallest gap to the next integer, so the
// integer part is always right. No compare a step, and two walkers (even and
// odd steps) keep the stores going.
constexpr int FRACTIONBITS = 52;
constexpr int64_t FIXEDMAXD = int64_t{1} << 21;

// The web build's walk of the same fixed point: the strides as constants and
// WEBSTEPS steps a pass, each from v (a WebAssembly engine checks for
// interrupts on every pass of a loop). Taken when compiled for the web, or
// natively with RASTERTODAY_WEBWALK, so either old shape can be measured.
#if defined(__wasm__) || defined(RASTERTODAY_WEBWALK)
constexpr bool WEBWALK = true;
#else
constexpr bool WEBWALK = false;
#endif
constexpr int WEBSTEPS = 8;

template <ptrdiff_t astride, ptrdiff_t bstride>
void webfixedsteps(uint8_t *px, int64_t count, uint64_t v, uint64_t step, uint8_t color) {
    for (; count >= WEBSTEPS; count -= WEBSTEPS) {
        for (int k = 0; k < WEBSTEPS; ++k)
            px[k * astride + static_cast<int64_t>((v + k * step) >> FRACTIONBITS) * bstride] =
                color;
        px += WEBSTEPS * astride;
        v += WEBSTEPS * step;
    }
    for (; count > 0; --count) {
        px[static_cast<int64_t>(v >> FRACTIONBITS) * bstride] = color;
        px += astride;
        v += step;
    }
}

// The four stride pairs drawline walks with, each its own loop. Direct calls
// only: the web build must see that nothing here can sleep.
[[maybe_unused]] void webfixedwalk(uint8_t *px, int64_t count, uint64_t v, uint64_t step,
                                   ptrdiff_t astride, ptrdiff_t bstride, uint8_t color) {
    if (astride == 1) {
        if (bstride > 0)
            webfixedsteps<1, SCREENW>(px, count, v, step, color);
        else
            webfixedsteps<1, -SCREENW>(px, count, v, step, color);
    } else {
        if (bstride > 0)
            webfixedsteps<SCREENW, 1>(px, count, v, step, color);
        else
            webfixedsteps<SCREENW, -1>(px, count, v, step, color);
    }
}

void fixedwalk(uint8_t *px, int64_t count, int64_t e, int64_t twoda, int64_t twodb,
               ptrdiff_t astride, ptrdiff_t bstride, uint8_t color) {
    const uint64_t d = static_cast<uint64_t>(twoda);
    const uint64_t scale = ((uint64_t{1} << FRACTIONBITS) + d - 1) / d;
    const uint64_t step = static_cast<uint64_t>(twodb) * scale;
    uint64_t v = static_cast<uint64_t>(e) * scale;
    if constexpr (WEBWALK) {
        webfixedwalk(px, count, v, step, astride, bstride, color);
        return;
    }
    uint64_t w = v + step;
    uint8_t *pv = px;
    uint8_t *pw = px + astride;
    for (int64_t pairs = count / 2; pairs > 0; --pairs) {
        pv[static_cast<int64_t>(v >> FRACTIONBITS) * bstride] = color;
        pw[static_cast<int64_t>(w >> FRACTIONBITS) * bstride] = color;
        pv += 2 * astride;
        pw += 2 * astride;
        v += 2 * step;
        w += 2 * step;
    }
    if (count % 2) pv[static_cast<int64_t>(v >> FRACTIONBITS) * bstride] = color;
}

// Lines too long for the fixed point: the error term itself, compared against
// zero as f = e - twoda in [-twoda, 0).
void errorwalk(uint8_t *px, int64_t count, int64_t e, int64_t twoda, int64_t twodb,
               ptrdiff_t astride, ptrdiff_t bstride, uint8_t color) {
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

// Draw the on-screen part of the line from major a1 to a1 + da (da > 0) whose
// minor starts at b1 and moves db (|db| <= da). alimit and blimit are the
// screen's size along each axis, astride and bstride the bytes one unit moves;
// the web build also passes the strides as constants (ASTRIDE, BSTRIDE), which
// its engine then folds in; 0 leaves them to the arguments.
// Returns whether any pixel was written.
//
// Every 64-bit product below is bounded: deltas are below 2^32, and once the
// start is on screen the remaining steps and minor distances are below 2^11.
template <ptrdiff_t ASTRIDE = 0, ptrdiff_t BSTRIDE = 0>
bool walkline(int64_t a1, int64_t b1, int64_t da, int64_t db, int64_t alimit, int64_t blimit,
              ptrdiff_t astride, ptrdiff_t bstride, uint8_t color) {
    if constexpr (ASTRIDE != 0) astride = ASTRIDE;
    if constexpr (BSTRIDE != 0) bstride = BSTRIDE;
    // A falling minor is walked in the mirror b -> -b so it only ever grows;
    // there "a half goes up" turns into "a half goes down", hence da - 1.
    int64_t offset = da;
    int64_t blo = 0;
    int64_t bhi = blimit - 1;
    if (db < 0) {
        b1 = -b1;
        db = -db;
        offset = da - 1;
        blo = -(blimit - 1);
        bhi = 0;
        bstride = -bstride;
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

    uint8_t *px = S.pixels + (a1 + ta + s0) * astride + b * bstride;
    const int64_t count = s1 - s0 + 1;
    if (twoda <= FIXEDMAXD)
        fixedwalk(px, count, e, twoda, twodb, astride, bstride, color);
    else
        errorwalk(px, count, e, twoda, twodb, astride, bstride, color);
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

const uint8_t *pixels() {
    return S.pixels;
}

uint64_t takebands() {
    const uint64_t bands = S.bands;
    S.bands = 0;
    return bands;
}

void clear() {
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
            drawn = WEBWALK ? walkline<1, SCREENW>(ax, ay, dx, dy, SCREENW, SCREENH, 1, SCREENW, c)
                            : walkline(ax, ay, dx, dy, SCREENW, SCREENH, 1, SCREENW, c);
        }
    } else {
        if (dy < 0) {
            std::swap(ax, bx);
            std::swap(ay, by);
            dx = -dx;
            dy = -dy;
        }
        drawn = WEBWALK ? walkline<SCREENW, 1>(ay, ax, dy, dx, SCREENH, SCREENW, SCREENW, 1, c)
                        : walkline(ay, ax, dy, dx, SCREENH, SCREENW, SCREENW, 1, c);
    }
    if (drawn) {
        ++S.version;
        S.bands |= bandsof(std::min(y1, y2), std::max(y1, y2));
    }
}

} // namespace rastertoday
