// The graphics calls for the picture renderer: no display at all, only the
// screen in memory and its line raster, so the demo's frames draw here
// exactly as they do in a window.
#include "platform/graphics.h"

#include "platform/screen.h"

namespace {

int drawcolor = 15;

} // namespace

void initgraph(int *driver, int *mode, const char *path) {
    (void)path; // no driver file to look for
    clearscreen();
    drawcolor = 15;
    *driver = VGA;
    *mode = VGAHI;
}

void setcolor(int color) {
    drawcolor = color & (NCOLORS - 1);
}

void line(int x1, int y1, int x2, int y2) {
    drawline(x1, y1, x2, y2, drawcolor);
}

void closegraph() {}
