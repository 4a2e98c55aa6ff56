// The screen handed from the frame loop to the display thread. Three copies
// of the screen take turns: the loop fills one (only the bands of rows that
// changed since that copy was last filled) and swaps it in as the newest;
// the display thread swaps the newest out for the one it was showing. Each
// side holds the lock only to swap two indices, so neither ever waits for
// the other's copying or drawing, and what the display shows is always the
// screen exactly as it stood at one hand-over.
//
// Threads: handoverput on the frame loop's thread only, handovertake on the
// display thread only; handoverreset before either starts.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/screen.h"

struct handover {
    alignas(64) uint8_t screens[3][SCREENH * SCREENW];
    // The loop's side: bands each copy lacks of the screen as it now is.
    uint64_t stale[3];
    int back;
    // Under the lock: the newest copy, whether the display has it yet, and
    // the bands changed since the copy the display took last.
    std::mutex lock;
    int ready;
    bool fresh;
    uint64_t takenbands;
    int64_t puts[3]; // when the last three puts came, newest first
    bool asleep;     // the display waits without a time limit: a put wakes it
    // The display's side: the copy it shows.
    int front;
};

// All three copies wholly stale; nothing to take until the first put.
void handoverreset(handover &h);

// The screen as it stands (pixels) at now, and the bands changed since the
// last put (the first put after a reset copies everything anyway). True
// when the display thread must be woken for it.
bool handoverput(handover &h, const uint8_t *pixels, uint64_t changed, int64_t now);

// The newest screen, if there is one the display has not taken: then *pixels
// points at it until the next take, *bands are those changed since the last
// take (all of them at the first), and the result is true. False, and both
// untouched, when nothing is new.
bool handovertake(handover &h, const uint8_t **pixels, uint64_t *bands);

// Waking the display thread for a put costs the loop about as much as the
// copy, so puts that come at a steady pace (a refresh apart at full speed, a
// pause apart at the speed keys) are looked for by the display itself, this
// long after the next is due; within HANDOVERSTEADYNS of each other, up to
// HANDOVERMAXGAPNS apart, gaps count as steady.
constexpr int64_t HANDOVERLOOKNS = 500000;
constexpr int64_t HANDOVERSTEADYNS = 250000;
constexpr int64_t HANDOVERMAXGAPNS = 100000000;

// The display thread, with nothing left to do at now: false if a put came
// meanwhile (take it first); else true, and *until when it looks again by
// itself, FOREVER when the next put is to wake it.
bool handoverrest(handover &h, int64_t now, int64_t *until);
