#include "platform/window/handover.h"

#include <cstring>
#include <utility>

void handoverreset(handover &h) {
    for (uint64_t &s : h.stale) s = ALLBANDS;
    h.back = 0;
    h.ready = 1;
    h.front = 2;
    h.fresh = false;
    h.takenbands = ALLBANDS;
}

void handoverput(handover &h, const uint8_t *pixels, uint64_t changed) {
    for (uint64_t &s : h.stale) s |= changed;
    uint8_t *to = h.screens[h.back];
    uint64_t bands = h.stale[h.back];
    // Runs of stale bands, one copy each.
    while (bands) {
        const int first = __builtin_ctzll(bands);
        const int end = first + __builtin_ctzll(~(bands >> first));
        const size_t at = size_t(first) * SCREENBANDROWS * SCREENW;
        memcpy(to + at, pixels + at, size_t(end - first) * SCREENBANDROWS * SCREENW);
        bands &= end >= 64 ? 0 : ~uint64_t{0} << end;
    }
    h.stale[h.back] = 0;
    std::lock_guard<std::mutex> hold(h.lock);
    std::swap(h.back, h.ready);
    h.fresh = true;
    h.takenbands |= changed;
}

bool handovertake(handover &h, const uint8_t **pixels, uint64_t *bands) {
    std::lock_guard<std::mutex> hold(h.lock);
    if (!h.fresh) return false;
    std::swap(h.front, h.ready);
    h.fresh = false;
    *bands = h.takenbands;
    h.takenbands = 0;
    *pixels = h.screens[h.front];
    return true;
}
