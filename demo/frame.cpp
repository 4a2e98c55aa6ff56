/*
 * Each line is drawn from its state before that state is stepped, so the first frame shows the
 * starting values.
 */
#include "demo/frame.h"

#include "platform/graphics.h"

void drawframe(bouncingline &firstline, bouncingline &secondline) {
    setcolor(firstline.color);
    line(firstline.x1, firstline.y1, firstline.x2, firstline.y2);
    moveline(firstline);
    setcolor(secondline.color);
    line(secondline.x1, secondline.y1, secondline.x2, secondline.y2);
    moveline(secondline);
    cyclecolor(secondline);
    cyclecolor(firstline);
}
