/*
 * After a reset back, ready and front change only by swaps, so they stay three different copies
 * and the one being filled is never the one being shown. A put brings the back copy up to date
 * outside the lock and swaps it with ready; a take swaps ready with front. Puts that no take has
 * fetched are replaced by newer ones, while takenbands goes on gathering their changes.
 */
#include "platform/window/handover.h"

#include <cstring>
#include <utility>

#include "platform/clock.h"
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
    // Streaming stores are weakly ordered: without the fence the display thread could get the copy
    // by the swap before all its bytes are visible.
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
    for (int64_t &t : h.puts) t = 0;
    // Makes the first put report that the display needs waking.
    h.asleep = true;
}

bool handoverput(handover &h, const uint8_t *pixels, uint64_t changed, int64_t now) {
    // The two copies not filled now miss these bands as well, and catch up when their turn as back
    // comes.
    for (uint64_t &s : h.stale) s |= changed;
    uint8_t *to = h.screens[h.back];
    uint64_t bands = h.stale[h.back];
    // Runs of stale bands, one copy each.
    while (bands) {
        const int first = __builtin_ctzll(bands);
        // With bands 0b0110, first is 1 and end is 3, so bands 1 and 2 go in one copy.
        const int end = first + __builtin_ctzll(~(bands >> first));
        const size_t at = size_t(first) * SCREENBANDROWS * SCREENW;
        streamcopy(to + at, pixels + at, size_t(end - first) * SCREENBANDROWS * SCREENW);
        // Shifting by 64 is undefined, so a run that reaches bit 63 clears the word separately.
        bands &= end >= 64 ? 0 : ~uint64_t{0} << end;
    }
    h.stale[h.back] = 0;
    std::lock_guard<std::mutex> hold(h.lock);
    std::swap(h.back, h.ready);
    h.fresh = true;
    h.takenbands |= changed;
    h.puts[2] = h.puts[1];
    h.puts[1] = h.puts[0];
    h.puts[0] = now;
    const bool wake = h.asleep;
    h.asleep = false;
    return wake;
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

bool handoverrest(handover &h, int64_t now, int64_t *until) {
    std::lock_guard<std::mutex> hold(h.lock);
    // Checked under the same lock that sets asleep, so a put is either seen here or finds asleep
    // set and wakes the display.
    if (h.fresh) return false;
    const int64_t gap = h.puts[0] - h.puts[1], before = h.puts[1] - h.puts[2];
    const bool steady = h.puts[2] && gap <= HANDOVERMAXGAPNS && gap - before <= HANDOVERSTEADYNS &&
                        before - gap <= HANDOVERSTEADYNS;
    // Puts at 100, 120 and 140 ms have equal gaps of 20, so the next look is at 160.5 ms. Once
    // that has passed with no put, the display sleeps until woken.
    const int64_t look = h.puts[0] + gap + HANDOVERLOOKNS;
    h.asleep = !steady || now >= look;
    *until = h.asleep ? FOREVER : look;
    return true;
}
