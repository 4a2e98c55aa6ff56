// The picture on an X server by the window's own way: a display thread with
// a connection of its own turns each screen the frame loop hands over into
// the window's pixel format and puts it on the server through shared memory
// (two buffers, each reused only once the server says it has read it; no
// round trip anywhere), into a pixmap of its own; then one request shows the
// changed part of that pixmap in the window, scaled by the server (RENDER,
// nearest neighbour, or filling the window: bilinear from a pixmap at a
// whole upscale) or, without RENDER (or on a screen of 8 bits a pixel,
// whose 16 colours are allocated in its colour map), scaled on the CPU. A
// server out of memory for the pixmap gets a smaller one. Without
// shared memory the server can reach (a server elsewhere, or in another IPC
// namespace) the pixels go down the connection. No wait on the server is
// without an end: each also ends for a stop, and for an error, which a put
// that failed gets instead of its completion.
//
// Threads: xshowstart, xshowput and xshowstop on the main thread; everything
// else of this path (its connection, its buffers, the window's size and
// exposures, which it follows from the server's events) on the display
// thread. The two meet in the hand-over (handover.h) and in a few flags.
#pragma once

#include <X11/Xlib.h>
#include <cstdint>

// Opens the path for the window (an X window id) on the named display,
// filling it (fill, windowfit.h's fillwindow) or at whole scales.
// False, with everything undone, where this server or this window cannot be
// shown this way (no second connection, a depth it cannot draw...); then
// xshowwhynot says why, in a few words ("no second connection to the X
// server").
bool xshowstart(const char *displayname, unsigned long window, bool fill);
const char *xshowwhynot();

// Filling the window or whole scales from now on (Alt+W); the display
// thread follows at its next turn.
void xshowfill(bool on);

// The display thread started, for a window about to be shown: until then
// nothing reads the path's connection, so a server that goes away meanwhile
// is found out by whoever asks it next. False, with everything undone and
// xshowwhynot saying why, when it cannot start.
bool xshowrun();

// At a frame end: the screen as it stands is handed over and the display
// thread woken. A few microseconds, whatever the scale.
void xshowput();

// Why the display thread has stopped showing the picture (the window
// destroyed by another client, a request the server failed that it could not
// go on without), in a line; null while it shows it.
const char *xshowended();

// The thread stopped and everything freed: true. False when the thread has
// not ended after XSTOPMS (the server does not answer its last round trip);
// it is then left as it is, for the process to end.
bool xshowstop();
constexpr int XSTOPMS = 500;

// The X error handler: whether the error is the display thread's (its
// connection), taken note of here.
bool xshowerror(Display *display, const XErrorEvent *error);

// For make bench: what the hand-overs and the display thread have cost.
struct xshowcounts {
    int64_t handovers, handoverns; // on the frame loop's thread
    int64_t pictures, picturens;   // shown, and the display thread's CPU time for them
    int scale;                     // the picture's scale now
    int serverscaled;              // 1 when RENDER scales it, 0 when the CPU does
    int shared;                    // 1 with shared memory, 0 down the connection
};
