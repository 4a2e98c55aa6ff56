// The graphics calls for the picture renderer: no display at all, only the
// screen in memory and its line raster, so the demo's frames draw here
// exactly as they do in a window.
#include "platform/graphics.h"

#include "platform/screen.h"

// Always drawing, with nothing to pace: the inline halves (graphics.h) draw
// every line, and the pacer's turn is only one more line.
graphicsfast GRAPHICSFAST = {1, 15, TICKSPERCHECK};

void initgraph(int *driver, int *mode, const char *path) {
    (void)path; // no driver file to look for
    clearscreen();
    GRAPHICSFAST.color = 15;
    *driver = VGA;
    *mode = VGAHI;
}

void setcolorslow(int color) {
    GRAPHICSFAST.color = color & (NCOLORS - 1);
}

void lineslow(int x1, int y1, int x2, int y2) {
    drawline(x1, y1, x2, y2, GRAPHICSFAST.color);
}

void closegraph() {}
