// The saver's window on X: the display thread of xshow.cpp on the window it
// is given. Its errors are the display thread's business (a window destroyed
// under it is gone, not a fault); only the server going away ends the
// program from here.
#include "platform/window/saverwindow.h"

#include <X11/Xlib.h>
#include <cstdio>
#include <unistd.h>

#include "platform/window/xshow.h"

namespace {

int saverioerror(Display *display) {
    fprintf(stderr, "draxum: lost the connection to the X server (%s)\n", DisplayString(display));
    _exit(1);
}

// Requests on a window just destroyed fail: the display thread takes note
// (xshowerror) and stops; nothing else here makes requests that may fail.
int savererror(Display *display, XErrorEvent *error) {
    xshowerror(display, error);
    return 0;
}

bool saveropen(unsigned long window, char *why, size_t room) {
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        const char *name = XDisplayName(nullptr);
        snprintf(why, room, "cannot open the X display '%s'", name ? name : "");
        return false;
    }
    XSetIOErrorHandler(saverioerror);
    XSetErrorHandler(savererror);
    if (!window) window = DefaultRootWindow(display);
    const bool shown = xshowstart(DisplayString(display), window);
    if (!shown)
        snprintf(why, room, "cannot draw in window 0x%lx on %s (no such window, or no true colour)",
                 window, DisplayString(display));
    XCloseDisplay(display);
    return shown;
}

} // namespace

extern "C" [[gnu::visibility("default")]] const saverwindow windowmodulesaver = {
    saveropen,
    xshowput,
    xshowgone,
    xshowstop,
};
