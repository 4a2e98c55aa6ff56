// Timing: the pause between frames. What it promises: delay(ms) returns no
// sooner than ms milliseconds after it was called, measured on the monotonic
// clock, and as little after that as the machine allows (tens of
// microseconds, not a scheduler tick); delay(0) returns at once, or with
// --speed D waits the key D's pause (the demo's pause before any key). The display
// and the keys stay alive while it waits: it is one of the places the pacer
// does its work.
//
// C linkage, as the old library's calls had: a tool can wrap it at link time
// by its plain name (make soak counts frames there).
#pragma once

extern "C" {

// main, at the start of each frame.
void delay(unsigned ms);
}
