// The pure parts of filling a window on Wayland: which output pixels a change
// of the screen reaches through the sharp filter's taps (windowfit.h).
#pragma once

#include "platform/windowfit.h"

// Output pixels [first, last) along an axis.
struct outputspan {
    int first, last;
};

// The output pixels, of n with taps, that read any screen pixel in lo..hi
// (inclusive) along their axis (tapspan, windowfit.h), as a half-open run.
// Empty (first == last) when none reads them, or lo > hi.
outputspan tapsreaching(const sharptap *taps, int n, int lo, int hi);

// The first and last columns where two screen rows differ, -1 and -2 (an
// empty range) where they do not.
struct rowchange {
    int lo, hi;
};
rowchange rowdiffers(const uint8_t *now, const uint8_t *had);
