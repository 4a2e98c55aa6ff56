#include "platform/window/xpixels.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "platform/screen.h"
#include "platform/windowfit.h"

uint32_t channelvalue(uint32_t mask, uint8_t value) {
    if (!mask) return 0;
    const int shift = __builtin_ctz(mask);
    const uint32_t top = mask >> shift; // all ones, the channel's largest value
    return uint32_t((uint64_t(value) * top + 127) / 255) << shift;
}

namespace {

uint32_t swapbytes(uint32_t v, int bytes) {
    return bytes == 2 ? uint32_t(__builtin_bswap16(uint16_t(v))) : __builtin_bswap32(v);
}

// The 8-bit reading of a channel's value: the way back of channelvalue.
uint8_t channelof(uint32_t pixel, uint32_t mask) {
    if (!mask) return 0;
    const int shift = __builtin_ctz(mask);
    const uint32_t top = mask >> shift;
    return uint8_t(((pixel & mask) >> shift) * 255 / top);
}

// One run of SCALE pixels of BYTES each: its bytes for each colour built
// once, then a fixed-size copy per screen pixel, which the compiler makes a
// store or two.
// One pixel's bytes; a pixel of one byte is the value's lowest.
template <int BYTES> void putpixel(uint8_t *out, uint32_t value) {
    if constexpr (BYTES == 1)
        *out = uint8_t(value);
    else
        memcpy(out, &value, BYTES);
}

template <int SCALE, int BYTES>
void runs(const uint8_t *src, int n, const uint32_t pixels[16], uint8_t *out) {
    constexpr int RUN = SCALE * BYTES;
    alignas(16) uint8_t pattern[NCOLORS][RUN];
    for (int c = 0; c < NCOLORS; c++)
        for (int k = 0; k < SCALE; k++) putpixel<BYTES>(pattern[c] + k * BYTES, pixels[c]);
    for (int i = 0; i < n; i++, out += RUN) memcpy(out, pattern[src[i] & 15], RUN);
}

template <int BYTES>
void anyscale(const uint8_t *src, int n, int scale, const uint32_t pixels[16], uint8_t *out) {
    switch (scale) {
    case 1:
        return runs<1, BYTES>(src, n, pixels, out);
    case 2:
        return runs<2, BYTES>(src, n, pixels, out);
    case 3:
        return runs<3, BYTES>(src, n, pixels, out);
    case 4:
        return runs<4, BYTES>(src, n, pixels, out);
    case 5:
        return runs<5, BYTES>(src, n, pixels, out);
    case 6:
        return runs<6, BYTES>(src, n, pixels, out);
    case 7:
        return runs<7, BYTES>(src, n, pixels, out);
    case 8:
        return runs<8, BYTES>(src, n, pixels, out);
    default:
        for (int i = 0; i < n; i++)
            for (int k = 0; k < scale; k++, out += BYTES) putpixel<BYTES>(out, pixels[src[i] & 15]);
    }
}

} // namespace

void palettepixels(const pixellayout &layout, uint32_t out[16]) {
    for (int i = 0; i < NCOLORS; i++) {
        uint32_t v = channelvalue(layout.redmask, PALETTE[i].r) |
                     channelvalue(layout.greenmask, PALETTE[i].g) |
                     channelvalue(layout.bluemask, PALETTE[i].b);
        out[i] = layout.swapped ? swapbytes(v, layout.bytes) : v;
    }
}

void shownpalette(const pixellayout &layout, uint8_t out[16][3]) {
    uint32_t pixels[NCOLORS];
    palettepixels(layout, pixels);
    for (int i = 0; i < NCOLORS; i++) {
        uint32_t v = layout.swapped ? swapbytes(pixels[i], layout.bytes) : pixels[i];
        out[i][0] = channelof(v, layout.redmask);
        out[i][1] = channelof(v, layout.greenmask);
        out[i][2] = channelof(v, layout.bluemask);
    }
}

void scalerow(const uint8_t *src, int n, int scale, const uint32_t pixels[16], int bytes,
              uint8_t *out, ptrdiff_t pitch) {
    if (bytes == 1)
        anyscale<1>(src, n, scale, pixels, out);
    else if (bytes == 2)
        anyscale<2>(src, n, scale, pixels, out);
    else
        anyscale<4>(src, n, scale, pixels, out);
    const size_t width = size_t(n) * size_t(scale) * size_t(bytes);
    for (int k = 1; k < scale; k++) memcpy(out + k * pitch, out, width);
}

namespace {

// Runs closer than this are written as one: a call per few pixels costs more
// than the pixels between.
constexpr int RUNGAP = 16;

// The first pixel from x on, below end, where the two rows differ; end if none.
int firstdiff(const uint8_t *a, const uint8_t *b, int x, int end) {
    for (; x + 8 <= end; x += 8) {
        uint64_t u, v;
        memcpy(&u, a + x, 8);
        memcpy(&v, b + x, 8);
        if (u != v) return x + __builtin_ctzll(u ^ v) / 8;
    }
    for (; x < end; x++)
        if (a[x] != b[x]) return x;
    return end;
}

// The first pixel from x on where a run of RUNGAP pixels the same begins.
int runend(const uint8_t *a, const uint8_t *b, int x, int end) {
    for (int same = 0; x < end; x++) {
        same = a[x] == b[x] ? same + 1 : 0;
        if (same == RUNGAP) return x + 1 - RUNGAP;
    }
    return end;
}

// Unscaled, a pixel is one look-up: stretches of CHUNK pixels are compared
// a word at a time and skipped when alike, and in one that differs only the
// pixels that differ are written. Between two pictures at "1" the lines
// change a pixel here and there in nearly every band, and each pixel written
// is a store into memory the server reads.
constexpr int CHUNK = 32;

template <int BYTES>
void changedchunks(const uint8_t *now, uint8_t *had, int x, int end, const uint32_t pixels[16],
                   uint8_t *out) {
    for (; x + CHUNK <= end; x += CHUNK) {
        uint64_t differ[CHUNK / 8], any = 0;
        for (int i = 0; i < CHUNK / 8; i++) {
            uint64_t u, v;
            memcpy(&u, now + x + 8 * i, 8);
            memcpy(&v, had + x + 8 * i, 8);
            differ[i] = u ^ v;
            any |= differ[i];
        }
        if (!any) continue;
        for (int i = 0; i < CHUNK / 8; i++)
            for (uint64_t m = differ[i]; m;) {
                const int k = __builtin_ctzll(m) / 8; // words read little-endian, as firstdiff
                const int at = x + 8 * i + k;
                putpixel<BYTES>(out + at * BYTES, pixels[now[at] & 15]);
                m &= ~(uint64_t{0xFF} << (8 * k));
            }
        memcpy(had + x, now + x, CHUNK);
    }
    for (; x < end; x++) {
        if (now[x] == had[x]) continue;
        putpixel<BYTES>(out + x * BYTES, pixels[now[x] & 15]);
        had[x] = now[x];
    }
}

} // namespace

void scalechanges(const uint8_t *now, uint8_t *had, int from, int end, int scale,
                  const uint32_t pixels[16], int bytes, uint8_t *out, ptrdiff_t pitch) {
    if (scale == 1) {
        if (bytes == 1)
            changedchunks<1>(now, had, from, end, pixels, out);
        else if (bytes == 2)
            changedchunks<2>(now, had, from, end, pixels, out);
        else
            changedchunks<4>(now, had, from, end, pixels, out);
        return;
    }
    for (int x = firstdiff(now, had, from, end); x < end; x = firstdiff(now, had, x, end)) {
        const int stop = runend(now, had, x, end);
        scalerow(now + x, stop - x, scale, pixels, bytes, out + ptrdiff_t(x) * scale * bytes,
                 pitch);
        memcpy(had + x, now + x, size_t(stop - x));
        x = stop;
    }
}

int64_t rendersample(const xscaling &s, int64_t x) {
    // The pixel's centre through the matrix, the half rounded as pixman does,
    // then less its smallest step so an exact .0 goes down.
    const int64_t v = int64_t(s.step) * x + s.offset + ((int64_t(s.step) * 32768 + 32768) >> 16);
    return (v - 1) >> 16;
}

namespace {

constexpr int64_t FIXEDONE = 65536;

// RENDER scaling n source pixels by r with this step: an offset that puts
// every window pixel on its own source pixel, if there is one. For source
// pixel k, window pixels r*k .. r*k+r-1 must land on it: with
// K = offset + round(step / 2) - 1 and d = 65536 - step*r, that is
// k*d <= K < k*d + d + step for every k.
bool renderoffset(int n, int r, int64_t step, int32_t *offset) {
    const int64_t d = FIXEDONE - step * r;
    const int64_t low = d >= 0 ? int64_t(n - 1) * d : 0;
    const int64_t high = (d >= 0 ? 0 : int64_t(n - 1) * d) + d + step; // past the last
    if (low >= high) return false;
    *offset = int32_t((low + high - 1) / 2 - ((step * 32768 + 32768) >> 16) + 1);
    return true;
}

} // namespace

xscaling xscalingfor(int scale, bool render) {
    scale = std::max(scale, 1);
    if (!render) {
        const int s = std::min(scale, MAXCPUSCALE);
        return {s, s, int32_t(FIXEDONE), 0};
    }
    // The least the CPU can do, at the largest scale that works.
    for (int s = scale; s > 1; s--)
        for (int cpu = 1; cpu <= std::min(s, MAXCPUSCALE); cpu++) {
            if (s % cpu) continue;
            const int r = s / cpu;
            for (int64_t step : {FIXEDONE / r, (FIXEDONE + r - 1) / r}) {
                int32_t offset;
                if (renderoffset(SCREENW * cpu, r, step, &offset))
                    return {s, cpu, int32_t(step), offset};
            }
        }
    return {1, 1, int32_t(FIXEDONE), 0};
}

xscaling xscalingcapped(int scale, bool render, int cpucap) {
    cpucap = std::max(cpucap, 1);
    for (int s = std::max(scale, 1);; s--) {
        const xscaling x = xscalingfor(s, render);
        if (x.cpu <= cpucap || s == 1) return x;
    }
}

int xcapafter(int errorcode, int upscale) {
    // X's core error code for a server out of memory (X.h's BadAlloc).
    constexpr int XBADALLOC = 11;
    return errorcode == XBADALLOC && upscale > 1 ? upscale / 2 : 0;
}

bool xshrinkfor(int unit, xscaling *out) {
    // rendersample(x) is (step * x + K) >> 16 with K = offset + round(step / 2)
    // - 1: for each pixel x the K that land on its sample make a range, and
    // any K in all of them will do.
    const int64_t ideal = FIXEDONE * (SCREENW / 4) / unit;
    for (int64_t step : {ideal, ideal + 1, ideal - 1}) {
        int64_t low = INT64_MIN, high = INT64_MAX;
        for (int x = 0; x < 4 * unit; x++) {
            const int64_t k = shrinksample(x, unit);
            low = std::max(low, k * FIXEDONE - step * x);
            high = std::min(high, (k + 1) * FIXEDONE - 1 - step * x);
        }
        if (low > high) continue;
        const int64_t pick = low + (high - low) / 2;
        *out = {1, 1, int32_t(step), int32_t(pick - ((step * 32768 + 32768) >> 16) + 1)};
        return true;
    }
    return false;
}

namespace {

template <int BYTES> void packeach(const uint32_t *rgb, int n, const pixellayout &l, uint8_t *out) {
    for (int i = 0; i < n; i++, out += BYTES) {
        const uint32_t c = rgb[i];
        uint32_t v = channelvalue(l.redmask, uint8_t(c >> 16)) |
                     channelvalue(l.greenmask, uint8_t(c >> 8)) |
                     channelvalue(l.bluemask, uint8_t(c));
        if (l.swapped) v = swapbytes(v, BYTES);
        putpixel<BYTES>(out, v);
    }
}

} // namespace

void packrow(const uint32_t *rgb, int n, const pixellayout &layout, uint8_t *out) {
    // The usual true colour is sharprow's own layout.
    if (layout.bytes == 4 && !layout.swapped && layout.redmask == 0xFF0000 &&
        layout.greenmask == 0xFF00 && layout.bluemask == 0xFF) {
        memcpy(out, rgb, size_t(n) * 4);
        return;
    }
    if (layout.bytes == 2)
        packeach<2>(rgb, n, layout, out);
    else
        packeach<4>(rgb, n, layout, out);
}

fillaxis fillaxisfor(int size, int up, int n) {
    const int64_t big = int64_t(size) * up;
    const int64_t step = (big * FIXEDONE * 2 + n) / (2 * int64_t(n));
    // At the far edge the rounded step is off by big * 65536 - step * n in
    // all: half of that back at the start.
    return {int32_t(step), int32_t((big * FIXEDONE - step * n) / 2)};
}

int64_t fillsample(const fillaxis &a, int i) {
    // The centre (i + 1/2) times the step, rounded to 16.16 as the server's
    // fixed-point multiply rounds it, and the translation.
    const int64_t centre = int64_t(i) * FIXEDONE + FIXEDONE / 2;
    return ((centre * a.step + FIXEDONE / 2) >> 16) + a.offset - FIXEDONE / 2;
}
