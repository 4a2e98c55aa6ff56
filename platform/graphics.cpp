// initgraph and friends: pick a view, draw into the screen in memory, and hold
// the one failure path, with the line that says why.
#include "platform/graphics.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/commandline.h"
#include "platform/failure.h"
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

constexpr size_t LINEROOM = 2048;

enum graphicsstate { CLOSED, OPEN, FAILED };

struct graphics {
    graphicsstate state = CLOSED;
    // The count to the pacer's turn while graphics are closed, so it goes on
    // where it stopped when they open again.
    unsigned lineleft = TICKSPERCHECK;
    // What the views that did not open said, since the last look for one.
    windowfacts window;
    terminalfault terminal;
    // Why the window, wanted here, was not used: said on the way out, below
    // the prompt's line, as the view that took over holds the screen till then.
    char note[LINEROOM];
    bool noting; // the way out says it
    bool said;   // why no view opened, said already
    bool prepared;
};

graphics G;

// The state the faces' inline halves need, kept beside G's.
void setstate(graphicsstate state) {
    if (state == OPEN && G.state != OPEN) GRAPHICSFAST.lineleft = G.lineleft;
    if (state != OPEN && G.state == OPEN) {
        G.lineleft = GRAPHICSFAST.lineleft;
        GRAPHICSFAST.lineleft = 1;
    }
    G.state = state;
    GRAPHICSFAST.open = state == OPEN;
}

startfacts gathered() {
    return {launched().view, G.window,          G.terminal,
            getenv("TERM"),  getenv("DISPLAY"), getenv("WAYLAND_DISPLAY")};
}

void saynote() {
    if (!G.note[0]) return;
    if (SESSION) SESSION->restore();
    fprintf(stderr, "%s\n", G.note);
}

// The first drawing request after a failed start ends the program, as the old
// library did.
void checkgraphics() {
    if (G.state == OPEN) return;
    fputs(NOTINITIALIZED, stdout);
    fflush(stdout);
    if (SESSION) SESSION->notelinestart();
    saynoview();
    exit(255);
}

} // namespace

graphicsfast GRAPHICSFAST = {0, 15, 1};

void saynoview() {
    if (G.said) return;
    G.said = true;
    char why[LINEROOM];
    failureline(gathered(), why, sizeof why);
    if (why[0]) fprintf(stderr, "%s\n", why);
}

void notewindowfault(const windowfacts &facts) {
    G.window = facts;
}

void noteterminalfault(terminalfault fault) {
    G.terminal = fault;
}

const view *openview() {
    const char *only = launched().view;
    G.window = windowfacts{};
    G.terminal = TERMINALFAULT_NONE;
    G.note[0] = '\0';
    for (const view *const *each = VIEWS; *each; each++) {
        const view *v = *each;
        if (only && strcmp(v->name, only) != 0) continue;
        if (!v->open()) continue;
        if (windowline(gathered(), G.note, sizeof G.note) && !G.noting) {
            G.noting = true;
            atexit(saynote);
        }
        return v;
    }
    return nullptr;
}

void prepareview() {
    if (G.prepared || G.state != CLOSED || currentview() || !PREPAREVIEW) return;
    G.prepared = true;
    PREPAREVIEW();
}

void drawingonly() {
    clearscreen();
    GRAPHICSFAST.color = 15;
    setstate(OPEN);
}

void drawingfailed(const char *why) {
    fputs(NOTINITIALIZED, stdout);
    fflush(stdout);
    fprintf(stderr, "draxum: %s\n", why);
    exit(255);
}

void initgraph(int *driver, int *mode, const char *path) {
    (void)path; // no driver file to look for
    if (G.state == OPEN) return;
    clearscreen();
    GRAPHICSFAST.color = 15;
    // The view that shows the text screen goes on to show the picture; or
    // else the first view that opens.
    const view *v = currentview();
    if (v)
        textconsolehide();
    else
        v = openview();
    if (!v) {
        setstate(FAILED);
        *driver = -2; // the old library's "graphics hardware not detected"
        return;
    }
    setstate(OPEN);
    keepstart();
    *driver = VGA;
    *mode = VGAHI;
    setview(v);
}

void setcolorslow(int color) {
    checkgraphics();
    GRAPHICSFAST.color = color & (NCOLORS - 1);
}

void lineslow(int x1, int y1, int x2, int y2) {
    checkgraphics();
    drawline(x1, y1, x2, y2, GRAPHICSFAST.color);
    // Keeps the display going for a program that only draws.
    pacercheck(false);
}

void closegraph() {
    if (G.state != OPEN) return;
    const view *v = currentview();
    // Back in text mode for a moment, as the old program went back to it.
    textconsoleback();
    setview(nullptr);
    v->close();
    keepstop();
    setstate(CLOSED);
    G.prepared = false; // a program that starts again waits for its key again
}
