#include "platform/window/handover.h"

#include <cstring>
#include <utility>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// The copies were last read by the display thread on another core: plain
// stores would first fetch each line back from there. Stores past the cache
// do not wait for that. Band runs are whole multiples of 16 bytes, aligned.
void streamcopy(uint8_t *to, const uint8_t *from, size_t n) {
#ifdef __SSE2__
    for (size_t i = 0; i + 64 <= n; i += 64) {
        const auto *s = reinterpret_cast<const __m128i *>(from + i);
        auto *d = reinterpret_cast<__m128i *>(to + i);
        _mm_stream_si128(d, _mm_loadu_si128(s));
        _mm_stream_si128(d + 1, _mm_loadu_si128(s + 1));
        _mm_stream_si128(d + 2, _mm_loadu_si128(s + 2));
        _mm_stream_si128(d + 3, _mm_loadu_si128(s + 3));
    }
    _mm_sfence();
#else
    memcpy(to, from, n);
#endif
}

} // namespace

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
        streamcopy(to + at, pixels + at, size_t(end - first) * SCREENBANDROWS * SCREENW);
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
