/*
 * Both lines follow the same rules and differ only in their starting values. Motion and colour
 * share no fields, so neither affects the other.
 */
#include "model/bouncingline.h"

bouncingline makefirstline() {
    return bouncingline{10, 10, 10, 10, 2, 2, 3, 3, 0, 0, 14, 120};
}

bouncingline makesecondline() {
    return bouncingline{25, 25, 25, 25, 5, 5, 10, 10, 1, 0, 15, 30};
}

// All four steps come before any test; each coordinate is tested on its own.
static void bounce(int16_t pos, int16_t limit, int16_t &step) {
    // Only the step flips, for the next call: with limit 639 and step 2, 638 becomes 640, then
    // returns to 638.
    if (pos <= 0 || pos >= limit) step = static_cast<int16_t>(-step);
}

void moveline(bouncingline &line) {
    line.x1 = static_cast<int16_t>(line.x1 + line.dx1);
    line.y1 = static_cast<int16_t>(line.y1 + line.dy1);
    line.x2 = static_cast<int16_t>(line.x2 + line.dx2);
    line.y2 = static_cast<int16_t>(line.y2 + line.dy2);
    bounce(line.x1, MAXX, line.dx1);
    bounce(line.y1, MAXY, line.dy1);
    bounce(line.x2, MAXX, line.dx2);
    bounce(line.y2, MAXY, line.dy2);
}

void cyclecolor(bouncingline &line) {
    line.ticks = static_cast<int16_t>(line.ticks + 1);
    // The count must exceed hold, so a hold of 120 changes the colour on the 121st call.
    if (line.ticks > line.hold) {
        line.color = static_cast<int16_t>(line.color < line.maxcolor ? line.color + 1 : 0);
        line.ticks = 0;
    }
}
