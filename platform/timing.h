// Timing.
#pragma once

// main, at the start of each frame: returns after ms milliseconds, measured on
// the monotonic clock; delay(0) returns at once. The display stays alive while
// it waits.
void delay(unsigned ms);
