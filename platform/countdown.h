// The count line and kbhit keep between the pacer's looks, as their faces'
// inline halves run it (graphics.h, console.h): a clock read costs a tenth
// of a frame, so only every TICKSPERCHECK-th call reads it in pacercheck
// (pacer.h). At full speed this still looks every 20 us or so, far more often
// than anything falls due.
#pragma once

constexpr unsigned TICKSPERCHECK = 128;

// One call counted down from TICKSPERCHECK: true at the call that is the
// pacer's turn, which starts the count again.
inline bool countdown(unsigned &left) {
    if (--left != 0) [[likely]]
        return false;
    left = TICKSPERCHECK;
    return true;
}
