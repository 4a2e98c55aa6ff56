// The raster rule followed literally, for the tests: one major step at a time
// in 128-bit arithmetic. Slow and plain, so the fast walk in
// platform/screen.cpp can be checked against it pixel for pixel.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/screen.h"

using int128 = __int128;

struct segment {
    int x1, y1, x2, y2;
};

inline int128 floordiv(int128 n, int128 d) { // d > 0
    int128 q = n / d;
    return (n % d != 0 && n < 0) ? q - 1 : q;
}

// Every on-screen pixel of the line into screen (SCREENW x SCREENH palette
// indices): the minor coordinate is the true value rounded to nearest, a half
// going up. Only major values on screen can give an on-screen pixel, so only
// those are visited; that keeps lines across the whole int range quick.
inline void referenceline(uint8_t *screen, segment s, int color) {
    const int64_t dx = int64_t{s.x2} - s.x1;
    const int64_t dy = int64_t{s.y2} - s.y1;
    const bool xmajor = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
    const int64_t a1 = xmajor ? s.x1 : s.y1, a2 = xmajor ? s.x2 : s.y2;
    const int64_t b1 = xmajor ? s.y1 : s.x1;
    const int64_t da = xmajor ? dx : dy, db = xmajor ? dy : dx;
    const int64_t alimit = xmajor ? SCREENW : SCREENH, blimit = xmajor ? SCREENH : SCREENW;
    const int64_t first = std::max<int64_t>(std::min(a1, a2), 0);
    const int64_t last = std::min<int64_t>(std::max(a1, a2), alimit - 1);
    for (int64_t a = first; a <= last; ++a) {
        int64_t b = b1;
        if (da != 0) {
            // b1 + (a - a1) * db / da as num / den, then floor(num / den + 1/2).
            int128 num = int128{b1} * da + int128{a - a1} * db;
            int128 den = da;
            if (den < 0) num = -num, den = -den;
            b = static_cast<int64_t>(floordiv(2 * num + den, 2 * den));
        }
        if (b < 0 || b >= blimit) continue;
        const int64_t x = xmajor ? a : b, y = xmajor ? b : a;
        screen[y * SCREENW + x] = static_cast<uint8_t>(color & 15);
    }
}
