#include "platform/windowfit.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/screen.h"

int fitscale(int w, int h) {
    return std::max(1, std::min(w / SCREENW, h / SCREENH));
}

windowfit fitwindow(int w, int h) {
    return fitwindowat(w, h, fitscale(w, h));
}

windowfit fitwindowat(int w, int h, int scale) {
    windowfit f;
    f.scale = std::clamp(scale, 1, fitscale(w, h));
    f.x = (w - SCREENW * f.scale) / 2;
    f.y = (h - SCREENH * f.scale) / 2;
    // Only a window smaller than one screen crops, and its scale is 1, so the
    // first pixel in view is a whole screen pixel.
    f.left = f.x < 0 ? -f.x : 0;
    f.top = f.y < 0 ? -f.y : 0;
    f.cols = std::min(SCREENW - f.left, w / f.scale);
    f.rows = std::min(SCREENH - f.top, h / f.scale);
    return f;
}

bool shrinkwanted(int w, int h) {
    return w < SCREENW || h < SCREENH;
}

shrinkfit shrinkwindow(int w, int h) {
    shrinkfit f;
    f.unit = std::clamp(std::min(w / 4, h / 3), 1, SCREENW / 4);
    f.w = 4 * f.unit;
    f.h = 3 * f.unit;
    f.x = (w - f.w) / 2;
    f.y = (h - f.h) / 2;
    return f;
}

windowsize opensize(int usablew, int usableh, int framew, int frameh, int probew, int probeh,
                    int most) {
    // Desktop coordinates times the probe's density are pixels, and back.
    if (probew <= 0 || probeh <= 0) probew = SCREENW, probeh = SCREENH;
    int pixelw = int(int64_t(usablew - framew) * probew / SCREENW);
    int pixelh = int(int64_t(usableh - frameh) * probeh / SCREENH);
    int scale = fitscale(pixelw, pixelh);
    if (most > 0) scale = std::min(scale, most);
    return {scale, int(int64_t(SCREENW) * scale * SCREENW / probew),
            int(int64_t(SCREENH) * scale * SCREENH / probeh)};
}

fillfit fillwindow(int w, int h) {
    fillfit f;
    w = std::max(w, 1);
    h = std::max(h, 1);
    // Wider than 4:3: the height decides, else the width.
    if (int64_t(w) * 3 >= int64_t(h) * 4) {
        f.h = h;
        f.w = std::max(1, int(int64_t(h) * 4 / 3));
    } else {
        f.w = w;
        f.h = std::max(1, int(int64_t(w) * 3 / 4));
    }
    f.up = std::max({1, (f.w + SCREENW - 1) / SCREENW, (f.h + SCREENH - 1) / SCREENH});
    f.exact = f.w == SCREENW * f.up && f.h == SCREENH * f.up;
    f.x = (w - f.w) / 2;
    f.y = (h - f.h) / 2;
    return f;
}

bool fillwanted(int w, int h, bool whole) {
    const bool small = w < SCREENW || h < SCREENH;
    return (small || !whole) && !fillwindow(w, h).exact;
}

void sharptaps(int size, int up, int n, sharptap *taps) {
    const int64_t big = int64_t(size) * up;
    const int64_t den = 2 * int64_t(n);
    for (int i = 0; i < n; i++) {
        // (2i + 1) * big / (2n) - 1/2, as a fraction over den; never below
        // zero while the scaled-up picture covers the area.
        int64_t num = std::max<int64_t>(0, (2 * int64_t(i) + 1) * big - n);
        int64_t at = std::min(num / den, big - 1);
        int64_t next = std::min(at + 1, big - 1);
        sharptap &t = taps[i];
        t.a = int16_t(at / up);
        t.b = int16_t(next / up);
        t.weight = t.a == t.b ? 0 : uint16_t((num % den) * 256 / den);
    }
}

namespace {

// The palette as sharprow writes it, 0x00RRGGBB.
struct packedpalette {
    uint32_t colour[NCOLORS];
};

const packedpalette &packedcolours() {
    static const packedpalette p = [] {
        packedpalette q;
        for (int i = 0; i < NCOLORS; i++)
            q.colour[i] = uint32_t(PALETTE[i].r) << 16 | uint32_t(PALETTE[i].g) << 8 | PALETTE[i].b;
        return q;
    }();
    return p;
}

// Red and blue of a packed colour, 32 bits apart: the blend's sums stay under
// 2^24 in each, so both are worked at once and neither carries into the other.
uint64_t redblue(uint32_t c) {
    return uint64_t(c & 0xFF0000) << 16 | (c & 0xFF);
}

} // namespace

void sharprow(const uint8_t *screen, sharptap row, const sharptap *cols, int w, uint32_t *out) {
    const uint32_t *colour = packedcolours().colour;
    const uint8_t *top = screen + row.a * SCREENW;
    const uint8_t *bottom = screen + row.b * SCREENW;
    const uint32_t wy = row.weight;
    for (int i = 0; i < w; i++) {
        const sharptap &t = cols[i];
        const uint8_t p00 = top[t.a], p01 = top[t.b];
        const uint8_t p10 = bottom[t.a], p11 = bottom[t.b];
        // One colour under all the taps that weigh (most of a picture of
        // thin lines on black): that colour, exactly, as the blend gives it.
        const bool across = t.weight == 0 || p00 == p01;
        if (across && (wy == 0 || (p10 == p00 && p11 == p00))) {
            out[i] = colour[p00 & (NCOLORS - 1)];
            continue;
        }
        const uint32_t c00 = colour[p00 & (NCOLORS - 1)], c01 = colour[p01 & (NCOLORS - 1)];
        const uint32_t c10 = colour[p10 & (NCOLORS - 1)], c11 = colour[p11 & (NCOLORS - 1)];
        const uint32_t wx = t.weight;
        // Each channel: across each row by wx, then down by wy, rounded.
        const uint64_t rbupper = redblue(c00) * (256 - wx) + redblue(c01) * wx;
        const uint64_t rblower = redblue(c10) * (256 - wx) + redblue(c11) * wx;
        const uint64_t rb =
            rbupper * (256 - wy) + rblower * wy + (uint64_t{1} << 15 | uint64_t{1} << 47);
        const uint32_t gupper = (c00 >> 8 & 0xFF) * (256 - wx) + (c01 >> 8 & 0xFF) * wx;
        const uint32_t glower = (c10 >> 8 & 0xFF) * (256 - wx) + (c11 >> 8 & 0xFF) * wx;
        const uint32_t g = (gupper * (256 - wy) + glower * wy + (1u << 15)) >> 16;
        out[i] = uint32_t(rb >> 48 & 0xFF) << 16 | g << 8 | uint32_t(rb >> 16 & 0xFF);
    }
}

namespace {

// The least output pixel j whose sample (2j + 1) * big / (2n) - 1/2 is at
// least a, a whole number: (2j + 1) * big - n >= 2 * n * a.
int64_t firstsampleatleast(int64_t a, int64_t big, int64_t n) {
    const int64_t num = 2 * n * a + n - big;
    const int64_t den = 2 * big;
    return num <= 0 ? -(-num / den) : (num + den - 1) / den;
}

} // namespace

void filloutrange(int first, int last, int size, int up, int n, int *from, int *to) {
    first = std::max(first, 0);
    last = std::min(last, size);
    if (first >= last || n <= 0) {
        *from = *to = 0;
        return;
    }
    const int64_t big = int64_t(size) * up;
    // A pixel takes scaled-up pixels floor(s) and floor(s) + 1: it reaches
    // screen row first when s >= first * up - 1, and row last - 1 while
    // s < last * up.
    const int64_t lo = firstsampleatleast(int64_t(first) * up - 1, big, n) - 1;
    const int64_t hi = firstsampleatleast(int64_t(last) * up, big, n) + 1;
    *from = int(std::clamp<int64_t>(lo, 0, n));
    *to = int(std::clamp<int64_t>(hi, 0, n));
}

bool tapspan(const sharptap *taps, int n, int first, int last, int &from, int &to) {
    // The taps run in order along the axis: those reaching first are a tail,
    // those starting by last a head, and the pixels that read the span are
    // where the two meet.
    const sharptap *end = taps + n;
    from =
        int(std::partition_point(taps, end, [&](const sharptap &t) { return t.b < first; }) - taps);
    to = int(std::partition_point(taps, end, [&](const sharptap &t) { return t.a <= last; }) -
             taps) -
         1;
    return from <= to;
}

namespace {

// The groups of FILLGROUP columns in which two screen rows differ, as a mask.
uint64_t changedgroups(const uint8_t *now, const uint8_t *was) {
    if (memcmp(now, was, SCREENW) == 0) return 0;
    uint64_t mask = 0;
    for (int g = 0; g < FILLGROUPS; g++)
        if (memcmp(now + g * FILLGROUP, was + g * FILLGROUP, FILLGROUP) != 0)
            mask |= uint64_t{1} << g;
    return mask;
}

} // namespace

bool sharpupdate(const uint8_t *now, const uint8_t *was, const sharptap *rows, int h,
                 const sharptap *cols, int w, uint32_t *out, fillbox &box, fillspan *spans) {
    static_assert(FILLGROUPS <= 64 && FILLGROUPS * FILLGROUP == SCREENW);
    // Each screen row's changed groups, worked out once: an output row reads two.
    uint64_t changed[SCREENH];
    for (int r = 0; r < SCREENH; r++)
        changed[r] = was ? changedgroups(now + r * SCREENW, was + r * SCREENW)
                         : ~uint64_t{0} >> (64 - FILLGROUPS);
    int left = w, right = -1, top = h, bottom = -1;
    for (int y = 0; y < h; y++) {
        const sharptap &t = rows[y];
        uint64_t groups = changed[t.a] | changed[t.b];
        int rowfrom = w, rowto = -1;
        while (groups) {
            // A run of changed groups: the output columns that read it.
            const int g0 = __builtin_ctzll(groups);
            const uint64_t after = ~(groups >> g0); // no bit left: the run ends at the last group
            const int g1 = after ? g0 + __builtin_ctzll(after) : 64;
            groups &= g1 >= 64 ? 0 : ~uint64_t{0} << g1;
            int from, to;
            if (!tapspan(cols, w, g0 * FILLGROUP, g1 * FILLGROUP - 1, from, to)) continue;
            sharprow(now, t, cols + from, to + 1 - from,
                     out + size_t(y) * size_t(w) + size_t(from));
            rowfrom = std::min(rowfrom, from), rowto = std::max(rowto, to);
        }
        if (spans) spans[y] = {int16_t(rowfrom), int16_t(rowto)};
        if (rowto < 0) continue;
        left = std::min(left, rowfrom), right = std::max(right, rowto);
        top = std::min(top, y), bottom = y;
    }
    box = {left, top, right + 1 - left, bottom + 1 - top};
    return bottom >= 0;
}
