#include "platform/window/xpixels.h"

#include <cstring>

#include "platform/screen.h"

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
template <int SCALE, int BYTES>
void runs(const uint8_t *src, int n, const uint32_t pixels[16], uint8_t *out) {
    constexpr int RUN = SCALE * BYTES;
    alignas(16) uint8_t pattern[NCOLORS][RUN];
    for (int c = 0; c < NCOLORS; c++)
        for (int k = 0; k < SCALE; k++) memcpy(pattern[c] + k * BYTES, &pixels[c], BYTES);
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
            for (int k = 0; k < scale; k++, out += BYTES) memcpy(out, &pixels[src[i] & 15], BYTES);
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
    if (bytes == 2)
        anyscale<2>(src, n, scale, pixels, out);
    else
        anyscale<4>(src, n, scale, pixels, out);
    const size_t width = size_t(n) * size_t(scale) * size_t(bytes);
    for (int k = 1; k < scale; k++) memcpy(out + k * pitch, out, width);
}
