// The picture on a Wayland compositor by the window's own way: the screen
// converted to the window's pixels and scaled on the CPU into two buffers of
// shared memory the compositor reads, each written again only once the
// compositor has let it go, and only in the bands changed since it was last
// written; attached to the window's surface with the changed rows as damage.
// By default the picture fills the largest 4:3 area of the window, sharp
// (fillwindow, windowfit.h): only the output rows that read a changed screen
// row are made again, and of them only the columns that read a change.
// Nothing waits: with both buffers still held, the present is owed and made
// at the pump that hears one let go. SDL's renderer, the other way there,
// draws through GL on a software rasteriser: about half a core at "5".
//
// Threads: all on the main thread, which reads the compositor's socket; the
// buffers' events have a queue of their own, taken at each call here. Each
// present is at the size the window's owner last gave (wlshowsize), so a new
// size the compositor asked for is answered with a picture of that size.
#pragma once

#include <cstdint>

struct wl_display;
struct wl_surface;

enum wlshowstarted {
    WLSHOW_ON,
    WLSHOW_NOSHM,  // the compositor offers no shared memory
    WLSHOW_SILENT, // or did not answer by the deadline, or the connection failed
};

// Opens the path for a window's Wayland display and surface, asking the
// compositor what it offers and waiting for its answer until deadline (a
// nowns() time). Anything but WLSHOW_ON with everything undone.
wlshowstarted wlshowstart(wl_display *display, wl_surface *surface, int64_t deadline);

// The window's size in pixels, and whether the picture keeps to whole scales
// (--whole, Alt+W) rather than filling it: the next picture is made so.
void wlshowsize(int w, int h, bool whole);

// At a frame end: the screen's changes onto the surface.
void wlshowpresent();

// At each pump: a picture owed (both buffers were held, or the window has a
// new size) committed once a buffer is free, of the screen at the last
// present.
void wlshowpump();

// Everything freed; nothing waits on the compositor (the requests are left
// for the next flush).
void wlshowstop();
