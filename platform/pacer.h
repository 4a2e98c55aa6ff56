// Keeps the display and the key sources alive while the demo runs, without a
// thread: the platform calls (line, kbhit, delay, getch) call in here, and
// this pumps events and presents when they fall due (pacing.h decides when),
// so the frame loop never pays for either more than once a millisecond / once
// a display refresh.
#pragma once

#include <cstdint>

struct view;

// initgraph/closegraph: the view that now shows the screen, or none.
void setview(const view *v);
const view *currentview();

// line and kbhit, once a call: each keeps its own count and only every
// TICKSPERCHECK calls reads the clock in pacercheck, so the frame loop pays
// a counter a call, not a call into here. A clock read costs a tenth of a
// frame; at full speed this still looks every 20 us or so, far more often
// than anything falls due. kbhit ends a frame (frameend): only there, and in
// the waits, is the screen handed to the view (pacing.h).
constexpr unsigned TICKSPERCHECK = 128;

struct pacerticker {
    unsigned calls;
};

// Pumps and presents if either is due.
void pacercheck(bool frameend);

inline void pacertick(pacerticker &ticker, bool frameend) {
    if (++ticker.calls % TICKSPERCHECK == 0) [[unlikely]]
        pacercheck(frameend);
}

// delay and getch: pump, present and sleep until the deadline (nowns() time)
// or, when untilkey is set, until a key byte is queued. Returns early only for
// a key. Precision to the nanosecond is the caller's business.
void pacerwait(int64_t deadline, bool untilkey);
