// Timing: the pause between frames. What it promises: delay(ms) returns no
// sooner than ms milliseconds after it was called, measured on the monotonic
// clock, and as little after that as the machine allows (tens of
// microseconds, not a scheduler tick); delay(0) returns at once, or with
// --speed D waits the key D's pause (the demo's pause before any key). The display
// and the keys stay alive while it waits: it is one of the places the pacer
// does its work.
//
// C linkage, as the old library's calls had. delay(0) runs once a frame at
// full speed, so it returns inline unless a --speed pause stands in for 0.
#pragma once

extern "C" {

// What delay's inline half reads: the timing module's (timing.cpp). A tool
// that must see every frame's delay out of line (make soak counts frames at
// delayslow) sets zeroslow again after each call; so does a stand-in for the
// platform.
struct timingfast {
    int zeroslow; // delay(0) goes out of line: until --speed is looked at, or for its pause
};
extern timingfast TIMINGFAST;

// The out-of-line half: every pause, and delay(0) while zeroslow is set.
void delayslow(unsigned ms);

// main, at the start of each frame.
inline void delay(unsigned ms) {
    if ((ms | unsigned(TIMINGFAST.zeroslow)) != 0) [[unlikely]]
        delayslow(ms);
}
}
