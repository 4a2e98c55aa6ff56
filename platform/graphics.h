// Graphics. What it promises: one 640x480 screen of palette indices 0-15,
// black at start, in the standard 16-colour palette. Coordinates are pixels,
// origin top-left, x to the right, y down; the screen spans 0..639 by
// 0..479. Any int endpoint is accepted: the off-screen part of a line is
// clipped away, never moved, and what is drawn stays until drawn over.
//
// The one failure rule: if no display can be had, initgraph stores a negative
// code in *driver and returns; the first drawing call after that prints the
// error text and exits with status 255.
//
// The demo never presents: whatever it draws reaches the display by itself,
// from inside line, kbhit and delay, at most once per display refresh.
//
// C linkage, as the old library's calls had. setcolor and line run twice a
// frame, so each has an inline half that does only the drawing while graphics
// are open and the pacer's turn has not come (countdown.h); the rest (the
// failure, the pacer) is the out-of-line half's, behind one branch.
#pragma once

#include "platform/countdown.h"
#include "platform/screen.h"

constexpr int VGA = 9;   // the only driver number
constexpr int VGAHI = 2; // 640x480, 16 colours: the only mode
// Where the old library looked for its driver file; nothing is loaded here,
// so the path is accepted and ignored.
constexpr const char *BGIPATH = "c:\\tc\\bgi";

extern "C" {

// main, once, before the first frame: opens the display (a window, or the
// terminal itself when there is no window to be had), or keeps the window
// the text screen is in (textconsole.h).
void initgraph(int *driver, int *mode, const char *path);

// What the inline halves read: the graphics module's own (graphics.cpp), and
// only it writes it. A stand-in for the platform (the tests', the renderer's)
// defines its own and keeps it as it needs.
struct graphicsfast {
    int open;          // setcolor only stores the colour
    int color;         // of the lines drawn from now on
    unsigned lineleft; // line calls to the pacer's turn; 1 while graphics are not open
};
extern graphicsfast GRAPHICSFAST;

// The out-of-line halves: the failure when graphics are not open, and the
// pacer's turn for a line (drawn here as well).
void setcolorslow(int color);
void lineslow(int x1, int y1, int x2, int y2);

// main, before each line: the palette index (0-15) of the lines drawn after it.
inline void setcolor(int color) {
    if (GRAPHICSFAST.open) [[likely]]
        GRAPHICSFAST.color = color & (NCOLORS - 1);
    else
        setcolorslow(color);
}

// main, twice a frame: the straight line between both endpoints, inclusive.
inline void line(int x1, int y1, int x2, int y2) {
    if (!countdown(GRAPHICSFAST.lineleft)) [[likely]]
        drawline(x1, y1, x2, y2, GRAPHICSFAST.color);
    else
        lineslow(x1, y1, x2, y2);
}

// main, once, after the last frame: closes the display, restores text mode
// (in the window, the text screen for a moment first, if it started there).
// Does nothing if graphics never started.
void closegraph();
}
