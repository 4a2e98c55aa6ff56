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

// line and kbhit, at the pacer's turn (countdown.h); kbhit ends a frame
// (frameend): only there, and in the waits, is the screen handed to the view
// (pacing.h). Pumps and presents if either is due.
void pacercheck(bool frameend);

// delay and getch: pump, present and sleep until the deadline (nowns() time)
// or, when untilkey is set, until a key byte is queued. Returns early only for
// a key. Precision to the nanosecond is the caller's business.
void pacerwait(int64_t deadline, bool untilkey);
