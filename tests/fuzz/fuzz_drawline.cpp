// Any lines in any colours: drawline writes nowhere outside the screen (its
// array sits between AddressSanitizer's guard zones, so a stray write aborts
// at once) and lights exactly the pixels of the reference rule, leaving every
// other pixel as it was.
//
// Input: ten bytes a line, five little-endian 16-bit numbers (x1, y1, x2, y2,
// colour). An odd byte at the end widens every coordinate by that many bits
// (0-16), so the ends also reach across the whole int range.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/screen.h"
#include "tests/rasterref.h"

namespace {

constexpr size_t RECORD = 10;

uint8_t expected[SCREENW * SCREENH];

int take16(const uint8_t *p) {
    return int16_t(uint16_t(p[0] | p[1] << 8));
}

// -32768 << 16 is INT_MIN, 32767 << 16 below INT_MAX: every widened value fits.
int widen(int v, int shift) {
    return int(int64_t{v} * (int64_t{1} << shift));
}

void checkscreen(segment s, int color) {
    const uint8_t *got = screenpixels();
    if (memcmp(got, expected, sizeof expected) == 0) return;
    size_t i = 0;
    while (got[i] == expected[i]) i++;
    fprintf(stderr, "line (%d,%d)-(%d,%d) colour %d: pixel (%zu,%zu) is %d, should be %d\n", s.x1,
            s.y1, s.x2, s.y2, color, i % SCREENW, i / SCREENW, got[i], expected[i]);
    abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const int shift = size % 2 ? data[size - 1] % 17 : 0;
    clearscreen();
    memset(expected, 0, sizeof expected);
    // Checked after every line, so a stray pixel cannot hide under a later one.
    for (size_t at = 0; at + RECORD <= size; at += RECORD) {
        const uint8_t *p = data + at;
        const segment s{widen(take16(p), shift), widen(take16(p + 2), shift),
                        widen(take16(p + 4), shift), widen(take16(p + 6), shift)};
        const int color = take16(p + 8);
        drawline(s.x1, s.y1, s.x2, s.y2, color);
        referenceline(expected, s, color);
        checkscreen(s, color);
    }
    return 0;
}
