// One frame of the demo drawn straight into the screen in memory: drawline in
// place of setcolor and line, in the demo's order. The raster alone, which the
// benchmarks hold the real frame loop against.
#pragma once

#include "model/bouncingline.h"
#include "platform/screen.h"

inline void memoryframe(bouncingline &first, bouncingline &second) {
    drawline(first.x1, first.y1, first.x2, first.y2, first.color);
    moveline(first);
    drawline(second.x1, second.y1, second.x2, second.y2, second.color);
    moveline(second);
    cyclecolor(second);
    cyclecolor(first);
}
