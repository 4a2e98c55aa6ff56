// The screen in an SDL window. SDL opens the window, reads its events and
// toggles full screen, all on the main thread; the picture reaches the window
// by one of four ways, chosen at open by what really presents there: on X our
// own path with a display thread (xshow.h), on Wayland buffers of shared
// memory scaled on the CPU (wlshow.h), else an SDL renderer, or where that
// would rasterise on the CPU anyway SDL's window surface (sdlshow.h).
// This is a module of its own, loaded at initgraph (windowload.cpp).
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/vt.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <wayland-client-core.h>

#include "platform/clock.h"
#include "platform/commandline.h"
#include "platform/keyqueue.h"
#include "platform/parts.h"
#include "platform/screen.h"
#include "platform/view.h"
#include "platform/window/displayprobe.h"
#include "platform/window/sdlshow.h"
#include "platform/window/windowicon.h"
#include "platform/window/windowkeys.h"
#include "platform/window/windowload.h"
#include "platform/window/wlshow.h"
#include "platform/window/wlwait.h"
#include "platform/window/xshow.h"
#include "platform/windowfit.h"

namespace {

constexpr int64_t NS_PER_S = 1000000000;
constexpr int FALLBACKHZ = 60;
constexpr int WINDOWMINW = 320, WINDOWMINH = 240;
// How long a display may take to answer before it counts as none.
constexpr int64_t PROBENS = 3 * NS_PER_S;
// How long the close waits for the compositor to answer: well within the
// second any way out may take.
constexpr int64_t CLOSENS = 300 * NS_PER_MS;

enum windowway { WAY_NONE, WAY_X, WAY_WAYLAND, WAY_RENDERER, WAY_SURFACE };

struct windowstate {
    SDL_Window *window;
    windowkeyreader keyreader;
    windowheld held;
    int64_t refresh;
    windowway way;
    bool fill;       // filling the window, not whole scales only (Alt+W, --whole)
    Window xwindow;  // the window on X, for telling its errors apart
    char xname[256]; // its display's name; empty when not on X
    int connection;  // the X server's socket, -1 when not on X
    bool needredraw; // the renderer's picture to be drawn again (resized, exposed)
    // SDL's connection on Wayland, else null.
    wl_display *wldisplay;
    // Full screen made by hand, with no window manager: where the window was.
    bool unmanagedfull;
    SDL_Rect restore;

    // The desktop the window opened on, and what it opened at.
    SDL_Rect usable;
    int probew, probeh; // a 640x480 window in pixels: the pixel density
    windowsize opened;
    // The window manager tells the frame it puts round the window only a
    // little after showing it; until this nowns() time the pump looks out for
    // it. 0 once settled.
    int64_t framedeadline;

    // Made while the prompt waited for the start key (windowmoduleprepare):
    // all but shown. A line about the way it draws waits for the show.
    bool prepared;
    bool preparing;
    char heldline[600];
};

// Reset as a whole when the window opens.
windowstate W;

constexpr int64_t FRAMEWAITNS = 500 * NS_PER_MS;

// Where the desktop does not tell a window what its panels and the frame
// round the window take (Wayland tells a client neither), this much of the
// desktop's height is left for them: a title bar and a panel.
constexpr int UNTOLDFRAMEH = 80;

// The way out when the window cannot go on: the terminal put back first, so
// the one line lands below the prompt's, then status 1. Either thread may get
// here (the display thread's connection can lose the server too); the second
// waits for the first to end the process.
[[noreturn]] void windowgone(const char *why) {
    static std::atomic<bool> ending;
    if (ending.exchange(true))
        for (;;) pause();
    if (SESSION) SESSION->restore();
    fprintf(stderr, "draxum: %s\n", why);
    _exit(1);
}

// The X server gone (killed, shut down, the link cut). Xlib's own handler
// prints a paragraph and exits. Both threads may get here at once (each has
// its connection): the words are each one's own.
int onxioerror(Display *display) {
    thread_local char why[300];
    snprintf(why, sizeof why, "lost the connection to the X server (%s)", DisplayString(display));
    windowgone(why);
}

// An error on the display thread's connection is its own business; on SDL's,
// about our window, it was destroyed under us (by another client, say).
// Anything else SDL did not catch itself ends the run as Xlib's handler
// would, in one line.
int onxerror(Display *display, XErrorEvent *error) {
    if (xshowerror(display, error)) return 0;
    if (error->resourceid == W.xwindow &&
        (error->error_code == BadWindow || error->error_code == BadDrawable))
        windowgone("the window was destroyed by another program");
    thread_local char why[300], text[200];
    XGetErrorText(display, error->error_code, text, sizeof text);
    snprintf(why, sizeof why, "X error: %s (request %d.%d)", text, error->request_code,
             error->minor_code);
    windowgone(why);
}

// The compositor's name in what the program says: WAYLAND_DISPLAY, or
// libwayland's default without it.
const char *waylandname() {
    const char *name = getenv("WAYLAND_DISPLAY");
    return name && *name ? name : "wayland-0";
}

// The compositor gone, or refusing us: SDL would take it as a quit.
void checkwayland() {
    const int error = W.wldisplay ? wl_display_get_error(W.wldisplay) : 0;
    if (!error) return;
    const wl_interface *interface = nullptr;
    const uint32_t code =
        error == EPROTO ? wl_display_get_protocol_error(W.wldisplay, &interface, nullptr) : 0;
    static char why[300];
    wlgonewhy(why, sizeof why, error, waylandname(), interface ? interface->name : nullptr, code);
    windowgone(why);
}

// libwayland's own words on a failed connection, on stderr: the line above
// says it, once.
void quietwayland(const char *, va_list) {}

// A compositor that has not answered by the deadline ends the run: SDL's
// calls from here on (its teardown too) would wait on it without a limit.
void needwayland(int64_t deadline, int64_t waitedns) {
    if (wlanswersby(W.wldisplay, deadline)) return;
    checkwayland();
    static char why[300];
    wlsilentwhy(why, sizeof why, waylandname(), waitedns);
    windowgone(why);
}

// Why no window opened, in a few words, for the program's line.
[[gnu::format(printf, 1, 2)]] void refuse(const char *format, ...) {
    char why[300];
    va_list args;
    va_start(args, format);
    vsnprintf(why, sizeof why, format, args);
    va_end(args);
    windowrefused(why);
}

bool onactiveconsole() {
    const char *tty = ttyname(STDIN_FILENO);
    const int n = consolenumber(tty);
    if (!n) return false;
    int fd = open(tty, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    vt_stat state = {};
    const bool active = ioctl(fd, VT_GETSTATE, &state) == 0 && state.v_active == n;
    close(fd);
    return active;
}

// The Wayland socket: WAYLAND_DISPLAY, relative to XDG_RUNTIME_DIR unless a
// path; none outside a Wayland session.
bool waylandsocket(char *path, size_t room) {
    const char *name = getenv("WAYLAND_DISPLAY");
    if (!name || !*name) return false;
    if (*name == '/') return snprintf(path, room, "%s", name) < int(room);
    const char *dir = getenv("XDG_RUNTIME_DIR");
    return dir && snprintf(path, room, "%s/%s", dir, name) < int(room);
}

// Which display to ask SDL for, by which answers in time; false when none
// will show a window. Only a display that answered is tried: SDL would wait
// for a silent one for good, and libwayland complains on stderr about a
// missing one. An SDL_VIDEODRIVER in the environment is honoured, if it is
// one that shows a person anything and it answers.
bool choosedriver() {
    const char *display = getenv("DISPLAY");
    char wayland[256];
    const probeanswer xa = display && *display ? probex11(display, PROBENS) : PROBE_NONE;
    const probeanswer wa =
        waylandsocket(wayland, sizeof wayland) ? probewayland(wayland, PROBENS) : PROBE_NONE;
    const bool x = xa == PROBE_ANSWERED;
    const bool wl = wa == PROBE_ANSWERED;
    const bool silent = xa == PROBE_SILENT || wa == PROBE_SILENT;
    const char *unanswered = silent ? "it gave no answer within 3 s" : "nothing answers there";
    const char *wanted = getenv("SDL_VIDEODRIVER");
    if (wanted && *wanted) {
        if (!showsaperson(wanted, onactiveconsole())) {
            refuse("SDL_VIDEODRIVER=%s shows no window to a person", wanted);
            return false;
        }
        const bool onx = strcasecmp(wanted, "x11") == 0;
        if (!onx && strcasecmp(wanted, "wayland") != 0) return true;
        if (!(onx ? x : wl)) refuse("%s", unanswered);
        return onx ? x : wl;
    }
    // Our own X path is the better way where both are there (Xwayland).
    if (x) return SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (wl) return SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
    if (onactiveconsole()) return SDL_SetHint(SDL_HINT_VIDEODRIVER, "KMSDRM");
    // With no display named, the program says so itself.
    const char *named = getenv("WAYLAND_DISPLAY");
    if ((display && *display) || (named && *named)) refuse("%s", unanswered);
    return false;
}

void noterefresh() {
    SDL_DisplayMode mode;
    int display = SDL_GetWindowDisplayIndex(W.window);
    int hz = 0;
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0) hz = mode.refresh_rate;
    W.refresh = NS_PER_S / (hz > 0 ? hz : FALLBACKHZ);
}

// Centred on the usable desktop, frame and all.
void placewindow(windowsize size, int top, int left, int bottom, int right) {
    SDL_SetWindowSize(W.window, size.w, size.h);
    int x = W.usable.x + (W.usable.w - (size.w + left + right)) / 2 + left;
    int y = W.usable.y + (W.usable.h - (size.h + top + bottom)) / 2 + top;
    SDL_SetWindowPosition(W.window, std::max(x, W.usable.x + left), std::max(y, W.usable.y + top));
}

// The largest scale to open at: --scale's, and no more than the way drawing
// the picture goes to (0 for any).
int mostscale() {
    const int asked = launched().scale;
    if (W.way != WAY_SURFACE) return asked;
    return asked > 0 ? std::min(asked, SURFACEMAXSCALE) : SURFACEMAXSCALE;
}

// Opened hidden at 640x480 to learn the pixel density (probe), then sized to
// the desktop and shown: at the largest scale that fits it, or at --scale
// (or the way's most) when that is smaller.
void sizewindow(bool probe) {
    W.framedeadline = 0;
    if (SDL_GetDisplayUsableBounds(0, &W.usable) != 0) return;
    if (probe) SDL_GetWindowSizeInPixels(W.window, &W.probew, &W.probeh);
    int top, left, bottom, right;
    const bool told = SDL_GetWindowBordersSize(W.window, &top, &left, &bottom, &right) == 0;
    W.opened = opensize(W.usable.w, W.usable.h, 0, told ? 0 : UNTOLDFRAMEH, W.probew, W.probeh,
                        mostscale());
    placewindow(W.opened, 0, 0, 0, 0);
    W.framedeadline = nowns() + FRAMEWAITNS;
}

// Once the frame is known: a window that does not fit the desktop with its
// frame goes down a scale.
void checkframe() {
    if (!W.framedeadline) return;
    int top = 0, left = 0, bottom = 0, right = 0;
    bool known = SDL_GetWindowBordersSize(W.window, &top, &left, &bottom, &right) == 0;
    if (known && top + left + bottom + right == 0 && nowns() < W.framedeadline) return;
    W.framedeadline = 0;
    if (!known || (SDL_GetWindowFlags(W.window) & SDL_WINDOW_FULLSCREEN)) return;
    windowsize framed = opensize(W.usable.w, W.usable.h, left + right, top + bottom, W.probew,
                                 W.probeh, mostscale());
    if (framed.scale < W.opened.scale) placewindow(framed, top, left, bottom, right);
}

// A line on standard error about the window while the program runs: on a
// line of its own below the prompt's.
void saywindow(const char *what) {
    if (W.preparing) {
        snprintf(W.heldline, sizeof W.heldline, "%s", what);
        return;
    }
    const bool below = isatty(STDOUT_FILENO) && isatty(STDERR_FILENO);
    fprintf(stderr, "%sdraxum: %s\n", below ? "\n" : "", what);
    if (below && SESSION) SESSION->notelinestart();
}

bool hasextension(Display *display, const char *name) {
    int opcode, event, error;
    return XQueryExtension(display, name, &opcode, &event, &error);
}

// Our X path cannot start: the way that costs least instead, named. A
// renderer where it can draw on the GPU (the server offers DRI3 or DRI2 and
// it turns out not a software rasteriser); else SDL's window surface, with no
// GL at all; else any renderer at all.
windowway xfallback(Display *display) {
    char line[600];
    const int at =
        snprintf(line, sizeof line, "the window's own X path cannot start (%s); ", xshowwhynot());
    windowway way = WAY_NONE;
    if ((hasextension(display, "DRI3") || hasextension(display, "DRI2")) &&
        sdlshowstart(W.window)) {
        if (!sdlshowsoftware())
            way = WAY_RENDERER;
        else
            sdlshowstop();
    }
    if (way == WAY_NONE && sdlsurfacestart(W.window)) way = WAY_SURFACE;
    if (way == WAY_NONE && sdlshowstart(W.window)) {
        sdlshowsoftware(); // for its name
        way = WAY_RENDERER;
    }
    if (way == WAY_NONE) { // the start's failure line says so
        refuse("its own X path cannot start (%s), nor can SDL draw in it (%s)", xshowwhynot(),
               SDL_GetError());
        return way;
    }
    if (way == WAY_SURFACE)
        snprintf(line + at, sizeof line - size_t(at), "it draws through SDL's window surface");
    else
        snprintf(line + at, sizeof line - size_t(at), "it draws through SDL's renderer (%s)",
                 sdlshowname());
    saywindow(line);
    // A GL renderer makes the window anew: its errors are told apart by it.
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(W.window, &info) && info.subsystem == SDL_SYSWM_X11)
        W.xwindow = info.info.x11.window;
    return way;
}

// The way the picture will reach this window, checked to present: our own
// path where SDL's window is on X or Wayland, else a renderer. On Wayland the
// compositor's socket is what to wait on for its events.
windowway chooseway() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    const bool known = SDL_GetWindowWMInfo(W.window, &info);
    if (known && info.subsystem == SDL_SYSWM_WAYLAND) {
        W.wldisplay = info.info.wl.display;
        wl_log_set_handler_client(quietwayland);
        W.connection = wl_display_get_fd(W.wldisplay);
        const int64_t deadline = nowns() + PROBENS;
        const wlshowstarted started = wlshowstart(W.wldisplay, info.info.wl.surface, deadline);
        if (started == WLSHOW_ON) return WAY_WAYLAND;
        if (started == WLSHOW_SILENT) needwayland(deadline, PROBENS);
    }
    if (known && info.subsystem == SDL_SYSWM_X11) {
        Display *display = info.info.x11.display;
        W.xwindow = info.info.x11.window;
        W.connection = ConnectionNumber(display);
        snprintf(W.xname, sizeof W.xname, "%s", DisplayString(display));
        XSetIOErrorHandler(onxioerror);
        XSetErrorHandler(onxerror);
        if (xshowstart(DisplayString(display), W.xwindow, W.fill)) return WAY_X;
        return xfallback(display);
    }
    if (sdlshowstart(W.window)) return WAY_RENDERER;
    return WAY_NONE;
}

// A display that does not answer is left as it is: SDL's way out waits for
// its answers without limit.
[[noreturn]] void notanswering() {
    static char why[400];
    snprintf(why, sizeof why, "the X server (%s) does not answer; gave up on the window", W.xname);
    windowgone(why);
}

void closewindow() {
    if (W.way == WAY_X && !xshowstop()) notanswering();
    if (W.way != WAY_X && W.xname[0] && probex11(W.xname, XSTOPMS * NS_PER_MS) == PROBE_SILENT)
        notanswering();
    if (W.way == WAY_WAYLAND) wlshowstop();
    if (W.way == WAY_RENDERER) sdlshowstop();
    if (W.way == WAY_SURFACE) sdlsurfacestop();
    W.way = WAY_NONE;
    if (W.wldisplay) needwayland(nowns() + CLOSENS, CLOSENS);
    if (W.window) SDL_DestroyWindow(W.window);
    W.window = nullptr;
    SDL_Quit();
    W.wldisplay = nullptr;
}

void togglefullscreen();

SDL_Window *newwindow() {
    return SDL_CreateWindow("DRAXUM", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, SCREENW,
                            SCREENH,
                            SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
}

// On a screen of 8 bits a pixel whose default visual has a colour map
// (PseudoColor), SDL picks a direct-colour visual of 3-3-2 bits, which shows
// the palette only roughly: the window is made again on the default visual,
// whose map then holds the 16 colours exactly.
void ondefaultvisual() {
    const char *asked = SDL_GetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID);
    if (asked && *asked) return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(W.window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display *display = info.info.x11.display;
    Visual *visual = DefaultVisual(display, DefaultScreen(display));
    if (visual->c_class == TrueColor || visual->c_class == DirectColor) return;
    char id[32];
    snprintf(id, sizeof id, "0x%lx", XVisualIDFromVisual(visual));
    SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, id);
    if (SDL_Window *again = newwindow()) {
        SDL_DestroyWindow(W.window);
        W.window = again;
    }
}

// SDL's start, made shorter where the demo loses nothing by it. No session
// bus named: libdbus would try to start one (dbus-launch looked for in every
// folder of PATH), for an input method the demo has no use for. On X, the
// compose table (half a megabyte, parsed twice) makes accented letters of
// key sequences; the demo reads single keys. (Wayland's keyboard library
// reads the same variable, and calls an empty file an error on stderr.)
// Whatever the user set stays.
void quickstart() {
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
    const char *driver = SDL_GetHint(SDL_HINT_VIDEODRIVER); // or SDL_VIDEODRIVER's
    if (driver && strcasecmp(driver, "x11") == 0) setenv("XCOMPOSEFILE", "/dev/null", 0);
}

// Everything of an open that shows nothing: SDL started, the window made
// hidden and sized, the way to draw in it chosen.
bool makewindow() {
    const bool preparing = W.preparing;
    W = windowstate{};
    W.preparing = preparing;
    W.connection = -1;
    W.fill = !launched().whole;
    sdlshowfill(W.fill);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); // the terminal layer owns signals
    if (!choosedriver()) return false;
    XInitThreads(); // SDL's connection and the display thread's, side by side
    quickstart();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        refuse("SDL could not start (%s)", SDL_GetError());
        return false;
    }
    if (!showsaperson(SDL_GetCurrentVideoDriver(), onactiveconsole())) {
        refuse("SDL's video driver %s shows no window to a person", SDL_GetCurrentVideoDriver());
        SDL_Quit();
        return false;
    }
    W.window = newwindow();
    if (!W.window) {
        refuse("SDL could not make a window (%s)", SDL_GetError());
        SDL_Quit();
        return false;
    }
    ondefaultvisual();
    windowseticon(W.window);
    // Smaller than this the picture, shrunk to fit, says too little.
    SDL_SetWindowMinimumSize(W.window, WINDOWMINW, WINDOWMINH);
    // Sized before a renderer is made for it: on Wayland the renderer's first
    // picture is at the size the window had then, and the compositor places
    // the window by that, as if it were still 640x480, partly off the desktop.
    sizewindow(true);
    W.way = chooseway();
    if (W.way == WAY_NONE) {
        if (!W.xname[0]) refuse("no way to draw in the window (%s)", SDL_GetError());
        closewindow();
        return false;
    }
    if (W.way == WAY_SURFACE) sizewindow(false); // no larger than that way draws
    // Smaller, the whole picture shrinks (wlshow.h); below this it says little.
    if (W.way == WAY_WAYLAND) SDL_SetWindowMinimumSize(W.window, SCREENW / 2, SCREENH / 2);
    // X's own events, for the keys held before the focus (windowheld).
    if (W.xname[0]) SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    return true;
}

// A window made while the prompt waited, on a server that may since have
// gone or stopped answering: asked again, as an open asks. One that does not
// answer is left as it is (SDL would wait for it without a limit).
bool stillanswers() {
    const probeanswer a = probex11(W.xname, PROBENS);
    if (a == PROBE_ANSWERED) return true;
    refuse("%s", a == PROBE_SILENT ? "it gave no answer within 3 s" : "nothing answers there");
    W = windowstate{};
    W.connection = -1;
    return false;
}

// Callable before initgraph too (a window opened early keeps its place).
bool windowopen() {
    if (W.prepared && !stillanswers()) return false;
    if (!W.prepared && !makewindow()) return false;
    W.prepared = false;
    if (W.way == WAY_X && !xshowrun()) {
        refuse("its own X path cannot start (%s)", xshowwhynot());
        W.way = WAY_NONE;
        closewindow();
        return false;
    }
    if (W.heldline[0]) saywindow(W.heldline);
    W.heldline[0] = '\0';
    SDL_ShowWindow(W.window);
    // --fullscreen; Alt+Enter brings the window back at the size it opened at.
    if (launched().fullscreen) togglefullscreen();
    SDL_StartTextInput();
    noterefresh();
    W.needredraw = true;
    return true;
}

// Whether a window manager runs on this X display: one that follows the
// EWMH says so on the root window.
bool windowmanaged() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(W.window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    Display *display = info.info.x11.display;
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char *data = nullptr;
    const bool found =
        XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                           &type, &format, &n, &after, &data) == Success &&
        n == 1;
    if (data) XFree(data);
    return found;
}

// Full screen and back. Without a window manager nobody answers SDL's
// request, so the window itself covers the display, without its frame, and
// goes back to where it was. Whether it is now full screen.
bool switchfullscreen() {
    if (W.way != WAY_X || windowmanaged()) {
        bool full = SDL_GetWindowFlags(W.window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
        SDL_SetWindowFullscreen(W.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        return !full;
    }
    if (W.unmanagedfull) {
        SDL_SetWindowSize(W.window, W.restore.w, W.restore.h);
        SDL_SetWindowPosition(W.window, W.restore.x, W.restore.y);
        W.unmanagedfull = false;
        return false;
    }
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(W.window)), &bounds) != 0)
        return false;
    SDL_GetWindowPosition(W.window, &W.restore.x, &W.restore.y);
    SDL_GetWindowSize(W.window, &W.restore.w, &W.restore.h);
    SDL_SetWindowPosition(W.window, bounds.x, bounds.y);
    SDL_SetWindowSize(W.window, bounds.w, bounds.h);
    W.unmanagedfull = true;
    return true;
}

// Alt+W: filling the window or whole scales, told to the way that draws.
void togglefill() {
    W.fill = !W.fill;
    W.needredraw = true;
    if (W.way == WAY_X)
        xshowfill(W.fill);
    else
        sdlshowfill(W.fill);
}

// Full screen shows the screen alone, as the demo's own display did: no
// mouse pointer over it.
void togglefullscreen() {
    W.needredraw = true;
    SDL_ShowCursor(switchfullscreen() ? SDL_DISABLE : SDL_ENABLE);
}

// An X event, ahead of what SDL makes of it: followed for the keys that were
// down before the focus.
void takexevent(const SDL_SysWMmsg *msg) {
    if (!msg || msg->subsystem != SDL_SYSWM_X11) return;
    const XEvent &x = msg->msg.x11.event;
    switch (x.type) {
    case FocusIn:
        return windowheldx(W.held, WINDOWX_FOCUSIN, 0, nullptr);
    case KeymapNotify:
        return windowheldx(W.held, WINDOWX_KEYMAP, 0, x.xkeymap.key_vector);
    case KeyPress:
        return windowheldx(W.held, WINDOWX_KEYPRESS, int(x.xkey.keycode), nullptr);
    case KeyRelease:
        return windowheldx(W.held, WINDOWX_KEYRELEASE, int(x.xkey.keycode), nullptr);
    case FocusOut:
        return windowheldx(W.held, WINDOWX_FOCUSOUT, 0, nullptr);
    default:
        return windowheldx(W.held, WINDOWX_OTHER, 0, nullptr);
    }
}

void takekeys(const SDL_Event &event) {
    if (!windowheldcounts(W.held)) return;
    unsigned char bytes[WINDOWKEYMAX];
    windowcommand command;
    const bool repeat = windowkeyrepeat(W.keyreader, event);
    int n = windowkeyevent(W.keyreader, event, bytes, &command);
    // A held key's repeats only while there is room for them: they never
    // stand in the way of a key typed after.
    if (repeat && keyroom() < unsigned(n)) n = 0;
    postkeys(bytes, n, KEY_TYPED);
    if (command == WINDOW_FULLSCREEN) togglefullscreen();
    if (command == WINDOW_WHOLE) togglefill();
    // As Ctrl-C in the terminal: its handler puts the terminal back.
    if (command == WINDOW_BREAK) raise(SIGINT);
}

void takewindowevent(const SDL_WindowEvent &event) {
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
        postquit();
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
        W.needredraw = true;
        break;
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
        noterefresh();
        break;
    default:
        break;
    }
}

// One pump, then the whole queue; SDL_PollEvent would pump again per event.
void takeevents() {
    SDL_PumpEvents();
    checkwayland();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        switch (event.type) {
        case SDL_QUIT:
            postquit();
            break;
        case SDL_KEYDOWN:
        case SDL_TEXTINPUT:
            takekeys(event);
            break;
        case SDL_WINDOWEVENT:
            takewindowevent(event.window);
            break;
        case SDL_SYSWMEVENT:
            takexevent(event.syswm.msg);
            break;
        default:
            break;
        }
    }
}

// The renderer's picture drawn, with the screen's changes (a present) or
// as it was (a redraw). Either can read the display's socket while it waits
// for a buffer, queueing events the socket no longer signals: taken at once,
// a wait on the socket cannot sleep past them.
void render(bool present) {
    W.needredraw = false;
    if (present)
        sdlshowpresent();
    else
        sdlshowredraw();
    takeevents();
}

// The Wayland path's picture at the window's size as SDL knows it now.
void wlsize() {
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(W.window, &w, &h);
    wlshowsize(w, h, !W.fill);
}

void windowpump() {
    // Seen by the display thread, which follows the window on its own
    // connection; SDL's may not hear of it before its next request fails.
    if (W.way == WAY_X)
        if (const char *why = xshowended()) windowgone(why);
    takeevents();
    checkframe();
    // The renderer draws only when presenting; an exposed or resized window
    // needs it now. The X path's thread follows the window by itself; the
    // Wayland path looks at the size, and at a picture owed, each pump.
    if (W.needredraw && W.way == WAY_RENDERER) render(false);
    if (W.needredraw && W.way == WAY_SURFACE) {
        W.needredraw = false;
        sdlsurfaceredraw();
    }
    if (W.way == WAY_WAYLAND) {
        wlsize();
        wlshowpump();
    }
}

void windowpresent() {
    if (W.way == WAY_X)
        xshowput();
    else if (W.way == WAY_WAYLAND) {
        wlsize();
        wlshowpresent();
    } else if (W.way == WAY_SURFACE)
        sdlsurfacepresent();
    else
        render(true);
}

int windoweventfd() {
    return W.connection;
}

int64_t windowrefreshns() {
    return W.refresh;
}

} // namespace

// While the prompt waits for the start key, on an X server that answers at
// once: the window made hidden, so that the key has only to show it. Nothing
// appears, on the display or the terminal; a window that cannot be made so
// is left to the open, which tries again and says why.
constexpr int64_t PREPAREPROBENS = 200 * NS_PER_MS;

extern "C" [[gnu::visibility("default")]] void windowmoduleprepare() {
    const char *display = getenv("DISPLAY");
    const char *wanted = getenv("SDL_VIDEODRIVER");
    if (W.prepared || W.window || !display || !*display) return;
    if (wanted && *wanted && strcasecmp(wanted, "x11") != 0) return;
    if (probex11(display, PREPAREPROBENS) != PROBE_ANSWERED) return;
    W.preparing = true;
    const bool made = makewindow();
    W.preparing = false;
    W.prepared = made;
}

extern "C" [[gnu::visibility("default")]] const view windowmoduleview = {
    "window", windowopen, windowpump, windowpresent, windoweventfd, windowrefreshns, closewindow,
};
