/*
 * Narrows a redraw to the columns that differ between two rows and the output pixels that read
 * them.
 */
#include "platform/window/wlfill.h"

#include <cstring>

outputspan tapsreaching(const sharptap *taps, int n, int lo, int hi) {
    int from = 0, to = -1;
    if (lo > hi || n <= 0 || !tapspan(taps, n, lo, hi, from, to)) return {0, 0};
    return {from, to + 1};
}

rowchange rowdiffers(const uint8_t *now, const uint8_t *had) {
    int lo = 0;
    while (lo < SCREENW && now[lo] == had[lo]) lo++;
    if (lo == SCREENW) return {-1, -2};
    // Needs no bound: the difference at lo stops it.
    int hi = SCREENW - 1;
    while (now[hi] == had[hi]) hi--;
    return {lo, hi};
}
