// The picture on a Wayland compositor by the window's own way: the screen
// converted to the window's pixels and scaled on the CPU into two buffers of
// shared memory the compositor reads, each written again only once the
// compositor has let it go, and only in the bands changed since it was last
// written; attached to SDL's surface with the changed rows as damage.
// Nothing waits: with both buffers still held, the present is owed and made
// at the pump that hears one let go. SDL's renderer, the other way there,
// draws through GL on a software rasteriser: about half a core at "5".
//
// Threads: all on the main thread, where SDL reads the compositor's socket;
// the buffers' events have a queue of their own, taken at each call here.
// Each present is at the window's size as SDL knows it then, so a new size
// the compositor asked for is answered with a picture of that size.
#pragma once

#include <SDL.h>
#include <cstdint>

struct wl_display;
struct wl_surface;

enum wlshowstarted {
    WLSHOW_ON,
    WLSHOW_NOSHM,  // the compositor offers no shared memory
    WLSHOW_SILENT, // or did not answer by the deadline, or the connection failed
};

// Opens the path for SDL's window, its Wayland display and surface, asking
// the compositor what it offers and waiting for its answer until deadline
// (a nowns() time). Anything but WLSHOW_ON with everything undone.
wlshowstarted wlshowstart(SDL_Window *window, wl_display *display, wl_surface *surface,
                          int64_t deadline);

// At a frame end: the screen's changes onto the surface.
void wlshowpresent();

// At each pump: a picture owed (both buffers were held, or the window has a
// new size) committed once a buffer is free, of the screen at the last
// present.
void wlshowpump();

// Everything freed; nothing waits on the compositor (the requests are left
// for the next flush).
void wlshowstop();
