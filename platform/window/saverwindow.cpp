// The saver's window on X: the display thread of xshow.cpp on the window it
// is given. Its errors are the display thread's business (a window destroyed
// under it is gone, not a fault); only the server going away ends the
// program from here.
#include "platform/window/saverwindow.h"

#include <X11/Xlib.h>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "platform/window/xshow.h"

namespace {

int saverioerror(Display *display) {
    fprintf(stderr, "draxum: lost the connection to the X server (%s)\n", DisplayString(display));
    _exit(1);
}

// Requests on a window just destroyed fail: the display thread takes note
// (xshowerror) and stops. The one other request that may fail is the look
// at the window before it starts, on a connection of its own.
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
    XWindowAttributes wa;
    bool shown = false;
    if (!XGetWindowAttributes(display, window, &wa))
        snprintf(why, room, "there is no window 0x%lx on %s", window, DisplayString(display));
    else if (!(shown = xshowstart(DisplayString(display), window, false) && xshowrun()))
        snprintf(why, room, "cannot draw in window 0x%lx on %s: %s", window, DisplayString(display),
                 xshowwhynot());
    XCloseDisplay(display);
    return shown;
}

// The display thread's words for the window's end, as it puts them.
constexpr const char *DESTROYED = "the window was destroyed by another program";

int saverended(const char **why) {
    const char *ended = xshowended();
    if (!ended) return SAVER_SHOWN;
    if (strcmp(ended, DESTROYED) == 0) return SAVER_GONE;
    *why = ended;
    return SAVER_FAILED;
}

void saverclose() {
    xshowstop();
}

} // namespace

extern "C" [[gnu::visibility("default")]] const saverwindow windowmodulesaver = {
    saveropen,
    xshowput,
    saverended,
    saverclose,
};
