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
// C linkage, as the old library's calls had.
#pragma once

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

// main, before each line: the palette index (0-15) of the lines drawn after it.
void setcolor(int color);

// main, twice a frame: the straight line between both endpoints, inclusive.
void line(int x1, int y1, int x2, int y2);

// main, once, after the last frame: closes the display, restores text mode
// (in the window, the text screen for a moment first, if it started there).
// Does nothing if graphics never started.
void closegraph();
}
