// initgraph and friends: pick a view, draw into the screen in memory, and hold
// the one failure path.
#include "platform/graphics.h"

#include <cstdio>
#include <cstdlib>

#include "platform/screen.h"
#include "platform/service.h"
#include "platform/terminal.h"
#include "platform/view.h"
#include "platform/views.h"

namespace {

// Tried in order; the first that opens shows the screen.
#ifdef __EMSCRIPTEN__
const view *const VIEWS[] = {&webview};
#else
const view *const VIEWS[] = {&windowview, &termview};
#endif

// The old library's error for drawing without graphics, with its line breaks.
constexpr const char *NOTINITIALIZED =
    "\nBGI Error: Graphics not initialized (use 'initgraph')\n\n";

enum { CLOSED, OPEN, FAILED } state = CLOSED;
int drawcolor = 15;
serviceticker lineticks;

// The first drawing request after a failed start ends the program, as the old
// library did.
void checkgraphics() {
    if (state == OPEN) return;
    fputs(NOTINITIALIZED, stdout);
    fflush(stdout);
    terminalnotelinestart();
    exit(255);
}

} // namespace

void initgraph(int *driver, int *mode, const char *path) {
    (void)path; // no driver file to look for
    if (state == OPEN) return;
    clearscreen();
    drawcolor = 15;
    for (const view *v : VIEWS) {
        if (v->open()) {
            state = OPEN;
            *driver = VGA;
            *mode = VGAHI;
            setview(v);
            return;
        }
    }
    state = FAILED;
    *driver = -2; // the old library's "graphics hardware not detected"
}

void setcolor(int color) {
    checkgraphics();
    drawcolor = color & (NCOLORS - 1);
}

void line(int x1, int y1, int x2, int y2) {
    checkgraphics();
    drawline(x1, y1, x2, y2, drawcolor);
    // Keeps the display going for a program that only draws.
    servicetick(lineticks);
}

void closegraph() {
    if (state != OPEN) return;
    const view *v = currentview();
    setview(nullptr);
    v->close();
    state = CLOSED;
}
