// initgraph and friends: pick a view, draw into the screen in memory, and hold
// the one failure path.
#include "platform/graphics.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/commandline.h"
#include "platform/keep.h"
#include "platform/pacer.h"
#include "platform/parts.h"
#include "platform/screen.h"
#include "platform/textconsole.h"
#include "platform/view.h"

namespace {

// The old library's error for drawing without graphics, with its line breaks.
constexpr const char *NOTINITIALIZED =
    "\nBGI Error: Graphics not initialized (use 'initgraph')\n\n";

enum graphicsstate { CLOSED, OPEN, FAILED };

struct graphics {
    graphicsstate state = CLOSED;
    int drawcolor = 15;
    pacerticker lineticks;
};

graphics G;

// The first drawing request after a failed start ends the program, as the old
// library did.
void checkgraphics() {
    if (G.state == OPEN) return;
    fputs(NOTINITIALIZED, stdout);
    fflush(stdout);
    if (SESSION) SESSION->notelinestart();
    exit(255);
}

} // namespace

const view *openview() {
    const char *only = launched().view;
    for (const view *const *each = VIEWS; *each; each++) {
        const view *v = *each;
        if (only && strcmp(v->name, only) != 0) continue;
        if (v->open()) return v;
    }
    return nullptr;
}

void initgraph(int *driver, int *mode, const char *path) {
    (void)path; // no driver file to look for
    if (G.state == OPEN) return;
    clearscreen();
    G.drawcolor = 15;
    // The view that shows the text screen goes on to show the picture; or
    // else the first view that opens.
    const view *v = currentview();
    if (v)
        textconsolehide();
    else
        v = openview();
    if (!v) {
        G.state = FAILED;
        *driver = -2; // the old library's "graphics hardware not detected"
        return;
    }
    G.state = OPEN;
    keepstart();
    *driver = VGA;
    *mode = VGAHI;
    setview(v);
}

void setcolor(int color) {
    checkgraphics();
    G.drawcolor = color & (NCOLORS - 1);
}

void line(int x1, int y1, int x2, int y2) {
    checkgraphics();
    drawline(x1, y1, x2, y2, G.drawcolor);
    // Keeps the display going for a program that only draws.
    pacertick(G.lineticks, false);
}

void closegraph() {
    if (G.state != OPEN) return;
    const view *v = currentview();
    // Back in text mode for a moment, as the old program went back to it.
    textconsoleback();
    setview(nullptr);
    v->close();
    keepstop();
    G.state = CLOSED;
}
