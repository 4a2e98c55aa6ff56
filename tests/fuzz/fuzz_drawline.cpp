// Any lines in any colours: drawline writes nowhere outside the screen (its
// array sits between AddressSanitizer's guard zones, so a stray write aborts
// at once) and lights exactly the pixels of the reference rule, leaving every
// other pixel as it was; a line that lights any pixel marks exactly the bands
// of its rows on the screen as changed and moves the screen's version on, and
// one that lights none marks nothing.
//
// Input: ten bytes a line, five little-endian 16-bit numbers (x1, y1, x2, y2,
// colour). An odd byte at the end below 128 widens every coordinate by that
// many bits (0-16), so the ends also reach across the whole int range; from
// 128 on it folds every coordinate onto the screen and a margin of MARGIN
// around it, where short lines of every slope lie thick and cross the edges.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/screen.h"
#include "tests/rasterref.h"

namespace {

constexpr size_t RECORD = 10;
constexpr int MARGIN = 64;
constexpr int NEARMODE = 128;

uint8_t expected[SCREENW * SCREENH];

int take16(const uint8_t *p) {
    return int16_t(uint16_t(p[0] | p[1] << 8));
}

// -32768 << 16 is INT_MIN, 32767 << 16 below INT_MAX: every widened value fits.
int widen(int v, int shift) {
    return int(int64_t{v} * (int64_t{1} << shift));
}

int nearscreen(int v, int size) {
    return -MARGIN + int(uint16_t(v) % unsigned(size + 2 * MARGIN));
}

// The bands a line that lit something must mark: those of its rows, clipped.
uint64_t expectedbands(segment s) {
    const int lo = std::max(std::min(s.y1, s.y2), 0);
    const int hi = std::min(std::max(s.y1, s.y2), SCREENH - 1);
    uint64_t bands = 0;
    for (int y = lo; y <= hi; y++) bands |= uint64_t{1} << (y / SCREENBANDROWS);
    return bands;
}

// Whether the reference lights any pixel: drawn on a screen of 0s in colour 1.
bool lightsany(segment s) {
    static uint8_t probe[SCREENW * SCREENH];
    memset(probe, 0, sizeof probe);
    referenceline(probe, s, 1);
    return memchr(probe, 1, sizeof probe) != nullptr;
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

void checkbookkeeping(segment s, uint64_t bands, bool moved) {
    const bool lit = lightsany(s);
    const uint64_t want = lit ? expectedbands(s) : 0;
    if (bands == want && moved == lit) return;
    fprintf(stderr,
            "line (%d,%d)-(%d,%d): bands %016llx, should be %016llx; version %s, should %s\n", s.x1,
            s.y1, s.x2, s.y2, (unsigned long long)bands, (unsigned long long)want,
            moved ? "moved" : "stayed", lit ? "move" : "stay");
    abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const int mode = size % 2 ? data[size - 1] : 0;
    const int shift = mode < NEARMODE ? mode % 17 : 0;
    auto coordinate = [&](const uint8_t *p, int size) {
        return mode < NEARMODE ? widen(take16(p), shift) : nearscreen(take16(p), size);
    };
    clearscreen();
    screentakebands();
    memset(expected, 0, sizeof expected);
    // Checked after every line, so a stray pixel cannot hide under a later one.
    for (size_t at = 0; at + RECORD <= size; at += RECORD) {
        const uint8_t *p = data + at;
        const segment s{coordinate(p, SCREENW), coordinate(p + 2, SCREENH),
                        coordinate(p + 4, SCREENW), coordinate(p + 6, SCREENH)};
        const int color = take16(p + 8);
        const uint32_t version = screenversion();
        drawline(s.x1, s.y1, s.x2, s.y2, color);
        referenceline(expected, s, color);
        checkscreen(s, color);
        checkbookkeeping(s, screentakebands(), screenversion() != version);
    }
    return 0;
}
