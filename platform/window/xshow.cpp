#include "platform/window/xshow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>
#include <vector>

#include "platform/clock.h"
#include "platform/screen.h"
#include "platform/window/handover.h"
#include "platform/window/xpixels.h"
#include "platform/windowfit.h"

namespace {

// Each buffer holds a whole 640x480 picture at 4 bytes a pixel; a picture
// scaled on the CPU goes through them in strips of rows.
constexpr size_t STAGEBYTES = size_t(SCREENW) * SCREENH * 4;
constexpr int NSTAGES = 2;

struct xstage {
    XImage *image; // STAGEBYTES of pixels, width and height set for the upload scale
    XShmSegmentInfo shm;
    uint8_t *memory; // shm.shmaddr, or ours (malloc) without shared memory
    bool attached;   // the server has the segment
    bool busy;       // put, and the server has not yet said it has read it
    // At the CPU's scale 1 the buffer holds the whole screen, row for row,
    // and is rewritten only where it differs from the screen (uploadchanges).
    uint64_t stale;                  // bands of the screen not yet written into it
    uint8_t seen[SCREENH * SCREENW]; // UNSEEN where it holds nothing yet
};

struct xshowstate {
    // Fixed once started.
    Display *display;
    Window window;
    Visual *visual;
    int depth;
    pixellayout layout;
    uint32_t pixels[NCOLORS];
    bool shared;               // shared memory
    int completion;            // the event type of XShm's completion events
    XRenderPictFormat *format; // the window's, when RENDER is there
    GC gc;

    // The display thread's.
    xstage stages[NSTAGES];
    int nextstage;
    int laststage; // the one uploadchanges wrote last, -1 for none
    int winw, winh;
    windowfit fit;
    bool geometrychanged;
    bool wholewindow;       // borders and all to be drawn again (resized, exposed)
    Pixmap picture;         // the screen on the server, at upscale
    int upscale;            // the CPU's part of the picture's scale (xscalingfor)
    int transformscale;     // the scale RENDER's transform is set for
    Picture source, target; // RENDER's, on picture and the window
    const uint8_t *front;   // the screen handed over last
    uint64_t pending;       // bands of front the pixmap lacks
    bool failed;            // an X error on this connection (setup)
    // Running: the first X error not yet dealt with, and the first request
    // after the last one was dealt with (errors before it are its echoes).
    bool erred;
    XErrorEvent error;
    unsigned long freshserial;
    int cpucap;    // the CPU's scale at most (lowered after BadAlloc)
    char why[200]; // why the path gave up, once it has

    handover hand;
    pthread_t thread;
    int wakefd;
    bool started; // the thread has been started (or is about to be)
    bool running;
    std::atomic<bool> quit, gone;
    std::atomic<int64_t> handovers, handoverns, pictures, picturens;
    std::atomic<int> scale;

    // The display thread's: a window smaller than the screen shows all of
    // it, shrunk by RENDER.
    bool shrunk;
    shrinkfit shrink;

    // Filling the window (fillwindow), the display thread's: while asked for
    // and the window is not a whole multiple. With RENDER the server has the
    // picture at fillup and smooths it down from there; without, the CPU's
    // sharp filter writes the fill's own pixels into a pixmap its size.
    std::atomic<bool> fillasked; // the main thread's say
    bool fillon;                 // the display thread's copy of it
    bool filling;
    fillfit fill;
    int fillup;
    // With RENDER where its nearest can scale up to the fill's upscale: the
    // picture at it, the pixmap's drawn in by the changed rows, and the
    // picture on it that smooths it down (upsource, its own transform).
    Pixmap upped;
    Picture upsource;
    int uppedscale;
    int64_t fillmost;  // no fill larger, in pixels (lowered after BadAlloc)
    bool sourcesmooth; // source's filter is bilinear, edges padded
    std::vector<sharptap> rowtaps, coltaps;
    std::vector<uint32_t> rgbrow;
};

// Reset when the path starts.
xshowstate X;

// Setup only: what errors the requests so far have caused, after a sync.
bool syncok() {
    XSync(X.display, False);
    return !X.failed;
}

bool nativelsbfirst() {
    const uint16_t one = 1;
    return *reinterpret_cast<const uint8_t *>(&one) == 1;
}

// An 8-bit visual with a colour map (PseudoColor, and the static and grey
// kinds): the 16 colours allocated in the default colour map (the window set
// to it, so it shows right whether or not anyone installs the window's own),
// as read-only cells shared with every client; in the window's own on a
// visual not the default. False when the map has no room for them.
bool allocpalette(Colormap windowmap) {
    const int screen = DefaultScreen(X.display);
    Colormap map = windowmap;
    if (X.visual == DefaultVisual(X.display, screen)) {
        map = DefaultColormap(X.display, screen);
        XSetWindowColormap(X.display, X.window, map);
    }
    for (int i = 0; i < NCOLORS; i++) {
        XColor c = {};
        c.red = uint16_t(PALETTE[i].r * 257);
        c.green = uint16_t(PALETTE[i].g * 257);
        c.blue = uint16_t(PALETTE[i].b * 257);
        c.flags = DoRed | DoGreen | DoBlue;
        if (!XAllocColor(X.display, map, &c)) return false;
        X.pixels[i] = uint32_t(c.pixel);
    }
    return true;
}

// The visual's layout: true colour with 2 or 4 bytes a pixel, or a colour
// map of 8 bits a pixel. SDL may give its window a direct-colour visual,
// whose colour maps it fills with straight ramps: the same pixels as true
// colour. Else false, with why.
bool findlayout(Colormap windowmap) {
    int n = 0;
    XPixmapFormatValues *formats = XListPixmapFormats(X.display, &n);
    int bits = 0;
    for (int i = 0; i < n; i++)
        if (formats[i].depth == X.depth) bits = formats[i].bits_per_pixel;
    XFree(formats);
    const int kind = X.visual->c_class;
    if (kind != TrueColor && kind != DirectColor) {
        if (bits == 8 && X.depth <= 8) {
            X.layout = {0, 0, 0, 1, false};
            X.format = nullptr; // RENDER's transforms are for true colour here
            if (allocpalette(windowmap)) return true;
            snprintf(X.why, sizeof X.why,
                     "the X server's colour map (depth %d) has no room for 16 colours", X.depth);
            return false;
        }
        snprintf(X.why, sizeof X.why,
                 "the X server's screen (depth %d, %d bits a pixel) is not "
                 "one the window can draw on",
                 X.depth, bits);
        return false;
    }
    if (bits != 8 && bits != 16 && bits != 32) {
        snprintf(X.why, sizeof X.why,
                 "the X server's screen (depth %d, %d bits a pixel) is not "
                 "one the window can draw on",
                 X.depth, bits);
        return false;
    }
    X.layout = {uint32_t(X.visual->red_mask), uint32_t(X.visual->green_mask),
                uint32_t(X.visual->blue_mask), bits / 8,
                bits > 8 && (ImageByteOrder(X.display) == LSBFirst) != nativelsbfirst()};
    if (bits == 8) X.format = nullptr;
    palettepixels(X.layout, X.pixels);
    return true;
}

void freestages() {
    for (xstage &s : X.stages) {
        if (s.image) {
            s.image->data = nullptr; // ours, freed below
            XDestroyImage(s.image);
        }
        if (s.attached && X.display) XShmDetach(X.display, &s.shm);
        if (s.shm.shmaddr)
            shmdt(s.shm.shmaddr);
        else
            free(s.memory);
        s = xstage{};
    }
}

// Both buffers in shared memory the server has attached; false, with
// nothing of it left, where either cannot be had.
bool sharestages() {
    if (!XShmQueryExtension(X.display)) return false;
    for (xstage &s : X.stages) {
        s.shm.shmid = shmget(IPC_PRIVATE, STAGEBYTES, IPC_CREAT | 0600);
        if (s.shm.shmid < 0) return false;
        void *at = shmat(s.shm.shmid, nullptr, 0);
        if (at == reinterpret_cast<void *>(-1)) {
            shmctl(s.shm.shmid, IPC_RMID, nullptr);
            return false;
        }
        s.shm.shmaddr = static_cast<char *>(at);
        s.memory = static_cast<uint8_t *>(at);
        s.shm.readOnly = True;
        XShmAttach(X.display, &s.shm);
        const bool ok = syncok();
        shmctl(s.shm.shmid, IPC_RMID, nullptr);
        if (!ok) { // a server elsewhere (or in another IPC namespace) cannot reach it
            X.failed = false;
            return false;
        }
        s.attached = true;
    }
    X.completion = XShmGetEventBase(X.display) + ShmCompletion;
    return true;
}

// Two buffers in shared memory, or failing that in ours, whose pixels go
// down the connection. Each segment is marked for removal as soon as both
// sides have it, so none outlives us.
bool makestages() {
    X.shared = sharestages();
    if (X.shared) return true;
    freestages();
    syncok(); // the detaches done before the memory goes
    X.failed = false;
    for (xstage &s : X.stages) {
        s.memory = static_cast<uint8_t *>(malloc(STAGEBYTES));
        if (!s.memory) return false;
    }
    return true;
}

// The buffers' images for rows of width pixels, as many rows as fit.
void shapestages(int width) {
    const int bpl = width * X.layout.bytes;
    const int rows = int(STAGEBYTES / size_t(bpl));
    for (xstage &s : X.stages) {
        if (s.image) {
            s.image->data = nullptr;
            XDestroyImage(s.image);
        }
        if (X.shared)
            s.image = XShmCreateImage(X.display, X.visual, unsigned(X.depth), ZPixmap,
                                      reinterpret_cast<char *>(s.memory), &s.shm, unsigned(width),
                                      unsigned(rows));
        else
            s.image = XCreateImage(X.display, X.visual, unsigned(X.depth), ZPixmap, 0,
                                   reinterpret_cast<char *>(s.memory), unsigned(width),
                                   unsigned(rows), 32, bpl);
        s.stale = ALLBANDS;
        memset(s.seen, UNSEEN, sizeof s.seen);
    }
}

int64_t threadcpuns() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void takeevent(const XEvent &e) {
    if (X.shared && e.type == X.completion) {
        const auto &done = reinterpret_cast<const XShmCompletionEvent &>(e);
        for (xstage &s : X.stages)
            if (s.shm.shmseg == done.shmseg) s.busy = false;
        return;
    }
    switch (e.type) {
    case ConfigureNotify:
        if (e.xconfigure.width != X.winw || e.xconfigure.height != X.winh) {
            X.winw = e.xconfigure.width;
            X.winh = e.xconfigure.height;
            X.geometrychanged = true;
        }
        break;
    case Expose:
        X.wholewindow = true;
        break;
    case DestroyNotify:
        snprintf(X.why, sizeof X.why, "the window was destroyed by another program");
        X.gone = true;
        break;
    default:
        break;
    }
}

void takeevents() {
    while (XPending(X.display)) {
        XEvent e;
        XNextEvent(X.display, &e);
        takeevent(e);
    }
}

// Whether the display thread is to stop what it is doing: asked to quit,
// the window gone, or an error to deal with first.
bool interrupted() {
    return X.quit || X.gone || X.erred;
}

// Waits on the connection and the wake-up until either has something or
// the time runs out; false on a poll that fails for good.
bool waitserver(int timeoutms) {
    pollfd fds[2] = {{ConnectionNumber(X.display), POLLIN, 0}, {X.wakefd, POLLIN, 0}};
    if (poll(fds, 2, timeoutms) < 0 && errno != EINTR) return false;
    if (fds[1].revents & POLLIN) {
        uint64_t n;
        if (read(X.wakefd, &n, sizeof n) < 0) {
        }
    }
    return true;
}

// The next buffer, once the server has read it; null when the wait ends
// otherwise: a quit, the window gone, or an error (a put that failed has no
// completion to come). Each wait looks at those again at least every
// STAGEWAITMS, whatever wakes it.
constexpr int STAGEWAITMS = 50;

xstage *freestage() {
    xstage &s = X.stages[X.nextstage];
    if (s.busy) XFlush(X.display);
    while (s.busy) {
        if (interrupted()) return nullptr;
        if (XPending(X.display)) {
            XEvent e;
            XNextEvent(X.display, &e);
            takeevent(e);
        } else if (!waitserver(STAGEWAITMS)) {
            return nullptr;
        }
    }
    X.nextstage = (X.nextstage + 1) % NSTAGES;
    return &s;
}

// A new pixmap of w x h for the picture, wholly to be filled, with RENDER's
// picture on it (nearest, untransformed) and the buffers shaped for its rows.
void newpicture(int w, int h) {
    if (X.source) XRenderFreePicture(X.display, X.source);
    if (X.picture) XFreePixmap(X.display, X.picture);
    X.source = 0;
    X.picture = XCreatePixmap(X.display, X.window, unsigned(w), unsigned(h), unsigned(X.depth));
    X.pending = ALLBANDS;
    shapestages(w);
    X.laststage = -1;
    X.transformscale = 0;
    X.sourcesmooth = false;
    if (X.format) {
        X.source = XRenderCreatePicture(X.display, X.picture, X.format, 0, nullptr);
        XRenderSetPictureFilter(X.display, X.source, FilterNearest, nullptr, 0);
    }
}

// The fill's picture at up on the server, let go of.
void dropupped() {
    if (X.upsource) XRenderFreePicture(X.display, X.upsource);
    if (X.upped) XFreePixmap(X.display, X.upped);
    X.upsource = 0;
    X.upped = 0;
    X.uppedscale = 0;
}

// Nearest for whole scales; bilinear for a fill, its edges padded so the
// outermost pixels blend with themselves, not with nothing.
void sourcefilter(bool smooth) {
    if (!X.source || X.sourcesmooth == smooth) return;
    XRenderSetPictureFilter(X.display, X.source, smooth ? FilterBilinear : FilterNearest, nullptr,
                            0);
    XRenderPictureAttributes a = {};
    a.repeat = smooth ? RepeatPad : RepeatNone;
    XRenderChangePicture(X.display, X.source, CPRepeat, &a);
    X.sourcesmooth = smooth;
}

// Filling: with RENDER the picture up at the fill's whole upscale on the
// server (as for a whole scale, into a pixmap of its own; else on the CPU,
// no more than it may scale), drawn down by the fill's transform; without, a
// pixmap the fill's size and the taps of the CPU's filter.
void followfill() {
    const fillfit &f = X.fill;
    X.scale = f.up;
    if (X.format) {
        // Up as at a whole scale where RENDER's nearest can: into a pixmap
        // at up, and from there smoothed. Else the CPU scales it up.
        const xscaling near = xscalingcapped(f.up, true, X.cpucap);
        const bool upped = f.up > 1 && near.scale == f.up;
        const int cpu = upped ? near.cpu : std::min(f.up, X.cpucap);
        if (!X.picture || X.upscale != cpu) {
            X.upscale = cpu;
            newpicture(SCREENW * cpu, SCREENH * cpu);
        }
        X.fillup = upped ? f.up : cpu;
        Picture smooth = X.source;
        if (upped) {
            sourcefilter(false);
            if (X.transformscale != f.up) {
                XTransform t = {{{near.step, 0, near.offset},
                                 {0, near.step, near.offset},
                                 {0, 0, XDoubleToFixed(1)}}};
                XRenderSetPictureTransform(X.display, X.source, &t);
                X.transformscale = f.up;
            }
            if (X.uppedscale != f.up) {
                dropupped();
                X.upped = XCreatePixmap(X.display, X.window, unsigned(SCREENW * f.up),
                                        unsigned(SCREENH * f.up), unsigned(X.depth));
                XRenderPictureAttributes a = {};
                a.repeat = RepeatPad;
                X.upsource = XRenderCreatePicture(X.display, X.upped, X.format, CPRepeat, &a);
                XRenderSetPictureFilter(X.display, X.upsource, FilterBilinear, nullptr, 0);
                X.uppedscale = f.up;
            }
            smooth = X.upsource;
        } else {
            dropupped();
            sourcefilter(true);
            X.transformscale = 0; // the whole scale's to be set again
        }
        const fillaxis across = fillaxisfor(SCREENW, X.fillup, f.w);
        const fillaxis down = fillaxisfor(SCREENH, X.fillup, f.h);
        XTransform t = {{{across.step, 0, across.offset},
                         {0, down.step, down.offset},
                         {0, 0, XDoubleToFixed(1)}}};
        XRenderSetPictureTransform(X.display, smooth, &t);
        return;
    }
    X.upscale = 0; // no whole scale: a whole picture needs a pixmap anew
    X.fillup = f.up;
    newpicture(f.w, f.h);
    X.rowtaps.resize(size_t(f.h));
    X.coltaps.resize(size_t(f.w));
    X.rgbrow.resize(size_t(f.w));
    sharptaps(SCREENH, f.up, f.h, X.rowtaps.data());
    sharptaps(SCREENW, f.up, f.w, X.coltaps.data());
}

// The window's size followed: the fit, and at a new upload scale a new
// pixmap, wholly to be filled.
void followgeometry() {
    X.geometrychanged = false;
    X.wholewindow = true;
    const fillfit f = fillwindow(X.winw, X.winh);
    // A colour map of 16 cells has no colours between them to smooth with.
    X.filling = X.fillon && !f.exact && X.layout.bytes > 1 && int64_t(f.w) * f.h <= X.fillmost;
    if (X.filling) {
        X.fill = f;
        followfill();
        return;
    }
    dropupped();
    const xscaling scaling =
        xscalingcapped(fitscale(X.winw, X.winh), X.format != nullptr, X.cpucap);
    X.fit = fitwindowat(X.winw, X.winh, scaling.scale);
    X.scale = X.fit.scale;
    if (!X.picture || scaling.cpu != X.upscale) {
        X.upscale = scaling.cpu;
        newpicture(SCREENW * X.upscale, SCREENH * X.upscale);
    }
    sourcefilter(false);
    if (X.format && X.transformscale != X.fit.scale) {
        const XFixed one = XDoubleToFixed(1);
        XTransform t = {
            {{scaling.step, 0, scaling.offset}, {0, scaling.step, scaling.offset}, {0, 0, one}}};
        XRenderSetPictureTransform(X.display, X.source, &t);
        X.transformscale = X.fit.scale;
    }
}

// After followgeometry: a window smaller than the screen, with RENDER, shows
// the whole picture shrunk (windowfit.h), not cropped; the pixmap is then at
// scale 1 and the transform shrinks it.
void followshrink() {
    xscaling s;
    X.shrunk = !X.filling && X.format && shrinkwanted(X.winw, X.winh) &&
               xshrinkfor(shrinkwindow(X.winw, X.winh).unit, &s);
    if (!X.shrunk) return;
    X.shrink = shrinkwindow(X.winw, X.winh);
    XTransform t = {{{s.step, 0, s.offset}, {0, s.step, s.offset}, {0, 0, XDoubleToFixed(1)}}};
    XRenderSetPictureTransform(X.display, X.source, &t);
    X.transformscale = 0; // followgeometry sets its own again
}

// At the CPU's scale 1: a buffer brought up to the screen, then the pending
// bands put from it, a request a run, one completion for them all. The one
// written last, once the server has read it (a picture comes a refresh
// after the last, its completion long before), lacks only what changed
// since: each change is converted once, not once in each buffer.
void uploadchanges() {
    if (!X.pending) return;
    xstage *s =
        X.laststage >= 0 && !X.stages[X.laststage].busy ? &X.stages[X.laststage] : freestage();
    if (!s) return;
    X.laststage = int(s - X.stages);
    for (xstage &t : X.stages) t.stale |= X.pending;
    const ptrdiff_t pitch = s->image->bytes_per_line;
    const int bytes = X.layout.bytes;
    eachbandrun(s->stale, [&](int first, int last) {
        for (int r = first; r < last; r++) {
            const uint8_t *now = X.front + r * SCREENW;
            uint8_t *had = s->seen + r * SCREENW;
            scalechanges(now, had, 0, SCREENW, 1, X.pixels, bytes, s->memory + r * pitch, pitch);
        }
    });
    s->stale = 0;
    const uint64_t bands = X.pending;
    X.pending = 0;
    eachbandrun(bands, [&](int first, int last) {
        const unsigned rows = unsigned(last - first);
        if (!X.shared) {
            XPutImage(X.display, X.picture, X.gc, s->image, 0, first, 0, first, SCREENW, rows);
            return;
        }
        const bool lastrun = !(bands >> (last / SCREENBANDROWS));
        XShmPutImage(X.display, X.picture, X.gc, s->image, 0, first, 0, first, SCREENW, rows,
                     lastrun);
        if (lastrun) s->busy = true;
    });
}

// Filling on the CPU: the output rows the pending bands reach, through the
// sharp filter into the visual's pixels, put into the pixmap strip by strip.
void uploadfill() {
    const fillfit &f = X.fill;
    const int striprows = X.stages[0].image->height;
    const uint64_t bands = X.pending;
    X.pending = 0;
    bool stopped = false;
    int done = 0; // output rows below this already put
    eachbandrun(bands, [&](int first, int last) {
        int from, to;
        filloutrange(first, last, SCREENH, f.up, f.h, &from, &to);
        from = std::max(from, done);
        for (int row = from; row < to && !stopped; row += striprows) {
            const int rows = std::min(striprows, to - row);
            xstage *s = freestage();
            if (!s) {
                stopped = true;
                break;
            }
            const ptrdiff_t pitch = s->image->bytes_per_line;
            for (int r = 0; r < rows; r++) {
                sharprow(X.front, X.rowtaps[size_t(row + r)], X.coltaps.data(), f.w,
                         X.rgbrow.data());
                packrow(X.rgbrow.data(), f.w, X.layout, s->memory + r * pitch);
            }
            if (X.shared) {
                XShmPutImage(X.display, X.picture, X.gc, s->image, 0, 0, 0, row, unsigned(f.w),
                             unsigned(rows), True);
                s->busy = true;
            } else {
                XPutImage(X.display, X.picture, X.gc, s->image, 0, 0, 0, row, unsigned(f.w),
                          unsigned(rows));
            }
        }
        done = std::max(done, to);
    });
    if (stopped) X.pending |= bands; // all of it again, once it can go on
}

// The pending bands of the screen into the pixmap, strip by strip.
void upload() {
    if (X.filling && !X.format) {
        uploadfill();
        return;
    }
    const int u = X.upscale;
    if (u == 1) {
        uploadchanges();
        return;
    }
    const int striprows = X.stages[0].image->height / u; // screen rows a strip
    uint64_t bands = X.pending;
    X.pending = 0;
    while (bands) {
        const int first = __builtin_ctzll(bands);
        const int end = first + __builtin_ctzll(~(bands >> first));
        bands &= end >= 64 ? 0 : ~uint64_t{0} << end;
        for (int row = first * SCREENBANDROWS; row < end * SCREENBANDROWS; row += striprows) {
            const int rows = std::min(striprows, end * SCREENBANDROWS - row);
            xstage *s = freestage();
            if (!s) { // this run and the rest still to come
                const uint64_t below = end >= 64 ? ~uint64_t{0} : (uint64_t{1} << end) - 1;
                X.pending |= bands | (below & ~((uint64_t{1} << first) - 1));
                return;
            }
            const ptrdiff_t pitch = s->image->bytes_per_line;
            for (int r = 0; r < rows; r++)
                scalerow(X.front + (row + r) * SCREENW, SCREENW, u, X.pixels, X.layout.bytes,
                         s->memory + r * u * pitch, pitch);
            if (X.shared) {
                XShmPutImage(X.display, X.picture, X.gc, s->image, 0, 0, 0, row * u,
                             unsigned(SCREENW * u), unsigned(rows * u), True);
                s->busy = true;
            } else {
                XPutImage(X.display, X.picture, X.gc, s->image, 0, 0, 0, row * u,
                          unsigned(SCREENW * u), unsigned(rows * u));
            }
        }
    }
}

// Black round the picture.
void drawborders() {
    const windowfit &f = X.fit;
    int x0 = std::max(f.x, 0), y0 = std::max(f.y, 0);
    int x1 = std::min(f.x + SCREENW * f.scale, X.winw);
    int y1 = std::min(f.y + SCREENH * f.scale, X.winh);
    if (X.filling) {
        const fillfit &k = X.fill;
        x0 = k.x, y0 = k.y, x1 = k.x + k.w, y1 = k.y + k.h;
    } else if (X.shrunk) {
        const shrinkfit &k = X.shrink;
        x0 = std::max(k.x, 0), y0 = std::max(k.y, 0);
        x1 = std::min(k.x + k.w, X.winw), y1 = std::min(k.y + k.h, X.winh);
    }
    XRectangle r[4];
    int n = 0;
    auto add = [&](int x, int y, int w, int h) {
        if (w > 0 && h > 0) r[n++] = {short(x), short(y), uint16_t(w), uint16_t(h)};
    };
    add(0, 0, X.winw, y0);
    add(0, y1, X.winw, X.winh - y1);
    add(0, y0, x0, y1 - y0);
    add(x1, y0, X.winw - x1, y1 - y0);
    if (n) XFillRectangles(X.display, X.window, X.gc, r, n);
}

// Screen rows first..last-1 shown in the window, one request.
void showrows(int first, int last) {
    if (X.filling) { // the window's rows that show them, across the fill
        const fillfit &k = X.fill;
        int from, to;
        filloutrange(first, last, SCREENH, X.fillup, k.h, &from, &to);
        if (from >= to) return;
        if (X.upped) {
            const int u = X.uppedscale;
            first = std::max(first, 0);
            last = std::min(last, SCREENH);
            XRenderComposite(X.display, PictOpSrc, X.source, None, X.upsource, 0, first * u, 0, 0,
                             0, first * u, unsigned(SCREENW * u), unsigned((last - first) * u));
        }
        if (X.format)
            XRenderComposite(X.display, PictOpSrc, X.upped ? X.upsource : X.source, None, X.target,
                             0, from, 0, 0, k.x, k.y + from, unsigned(k.w), unsigned(to - from));
        else
            XCopyArea(X.display, X.picture, X.window, X.gc, 0, from, unsigned(k.w),
                      unsigned(to - from), k.x, k.y + from);
        return;
    }
    if (X.shrunk) { // small: all of it each time
        const shrinkfit &k = X.shrink;
        XRenderComposite(X.display, PictOpSrc, X.source, None, X.target, 0, 0, 0, 0, k.x, k.y,
                         unsigned(k.w), unsigned(k.h));
        return;
    }
    const windowfit &f = X.fit;
    first = std::max(first, f.top);
    last = std::min(last, f.top + f.rows);
    if (first >= last) return;
    const int s = f.scale;
    const int sx = f.left * s, sy = first * s;
    const int dx = f.x + sx, dy = f.y + sy;
    const unsigned w = unsigned(f.cols * s), h = unsigned((last - first) * s);
    if (X.format)
        XRenderComposite(X.display, PictOpSrc, X.source, None, X.target, sx, sy, 0, 0, dx, dy, w,
                         h);
    else
        XCopyArea(X.display, X.picture, X.window, X.gc, sx, sy, w, h, dx, dy);
}

void drawpicture() {
    const int64_t t0 = threadcpuns();
    const uint64_t bands = X.pending;
    upload();
    if (interrupted()) return;
    if (X.wholewindow) {
        drawborders();
        showrows(0, SCREENH);
        X.wholewindow = false;
    } else if (bands) {
        const int first = __builtin_ctzll(bands) * SCREENBANDROWS;
        const int last = (64 - __builtin_clzll(bands)) * SCREENBANDROWS;
        showrows(first, last);
    }
    XFlush(X.display);
    X.pictures.fetch_add(1, std::memory_order_relaxed);
    X.picturens.fetch_add(threadcpuns() - t0, std::memory_order_relaxed);
}

// What the server has of the picture at this scale, let go of: a failed
// pixmap's id, and the RENDER picture on it. Their errors, as those of every
// request before, are echoes of the one dealt with.
void dropserverpicture() {
    dropupped();
    if (X.source) XRenderFreePicture(X.display, X.source);
    if (X.picture) XFreePixmap(X.display, X.picture);
    X.source = 0;
    X.picture = 0;
    X.upscale = 0;
    X.transformscale = 0;
    X.freshserial = NextRequest(X.display);
}

// After an error on the picture's requests: whether a smaller picture may
// do, set up to be made. A server out of memory for a fill's pixmaps (the
// window's size on the CPU's way, the picture at the upscale on RENDER's)
// gets no fill that large, but whole scales; else less of the scale on the
// CPU.
bool smallerafter(int errorcode) {
    if (errorcode == BadAlloc && X.filling && (!X.format || X.upped)) {
        X.fillmost = int64_t(X.fill.w) * X.fill.h - 1;
        return true;
    }
    const int cap = xcapafter(errorcode, X.upscale);
    if (cap) X.cpucap = cap;
    return cap != 0;
}

// An X error on this connection, dealt with. The window destroyed (by
// another client) ends the path. A server out of memory (BadAlloc: a pixmap
// or a strip it cannot hold) is gone on from with less of the scale on the
// CPU, the picture smaller if it must be; anything else, or BadAlloc at the
// least, gives up with why. A put that failed has no completion to come:
// every buffer counts as free again.
void takeerror() {
    X.erred = false;
    const XErrorEvent &e = X.error;
    if (e.resourceid == X.window && (e.error_code == BadWindow || e.error_code == BadDrawable)) {
        snprintf(X.why, sizeof X.why, "the window was destroyed by another program");
        X.gone = true;
        return;
    }
    if (smallerafter(e.error_code)) {
        dropserverpicture();
        for (xstage &s : X.stages) s.busy = false;
        X.geometrychanged = true; // a new pixmap at the scale now allowed
        return;
    }
    char text[120];
    XGetErrorText(X.display, e.error_code, text, sizeof text);
    snprintf(X.why, sizeof X.why, "the X server failed the window's picture: %s (request %d.%d)",
             text, e.request_code, e.minor_code);
    X.gone = true;
}

void *displaythread(void *) {
    pollfd fds[2] = {{ConnectionNumber(X.display), POLLIN, 0}, {X.wakefd, POLLIN, 0}};
    while (!X.quit && !X.gone) {
        takeevents();
        if (const bool asked = X.fillasked.load(std::memory_order_relaxed); asked != X.fillon) {
            X.fillon = asked;
            X.geometrychanged = true;
        }
        if (X.erred) {
            takeerror();
            continue;
        }
        uint64_t bands;
        if (handovertake(X.hand, &X.front, &bands)) X.pending |= bands;
        if (X.geometrychanged) {
            followgeometry();
            followshrink();
        }
        if (X.front && (X.pending || X.wholewindow)) {
            drawpicture();
            continue;
        }
        XFlush(X.display);
        if (XPending(X.display)) continue;
        const int64_t now = nowns();
        int64_t until;
        if (!handoverrest(X.hand, now, &until)) continue;
        const timespec wait{time_t((until - now) / 1000000000), long((until - now) % 1000000000)};
        if (ppoll(fds, 2, until == FOREVER ? nullptr : &wait, nullptr) < 0 && errno != EINTR) break;
        if (fds[1].revents & POLLIN) {
            uint64_t n;
            if (read(X.wakefd, &n, sizeof n) < 0) {
            }
        }
    }
    // Asked to stop: one round trip, so the thread ends only once the server
    // has answered; xshowstop does not wait for it longer than it may.
    if (X.quit && !X.gone) XSync(X.display, False);
    return nullptr;
}

void undo() {
    if (X.display) XCloseDisplay(X.display);
    X.display = nullptr;
    freestages();
    if (X.wakefd >= 0) close(X.wakefd);
    X.wakefd = -1;
}

} // namespace

// Start-up's way out: why, and everything undone.
bool cannotstart(const char *why) {
    if (!X.why[0]) snprintf(X.why, sizeof X.why, "%s", why);
    undo();
    return false;
}

bool xshowstart(const char *displayname, unsigned long window, bool fill) {
    X.~xshowstate();
    new (&X) xshowstate{};
    X.wakefd = -1;
    X.fillasked = fill;
    X.fillon = fill;
    X.fillmost = INT64_MAX;
    X.window = window;
    X.cpucap = MAXCPUSCALE;
    X.laststage = -1;
    X.display = XOpenDisplay(displayname);
    if (!X.display) return cannotstart("no second connection to the X server");
    // Asked for before the size is read: a resize after it is told of.
    XSelectInput(X.display, window, StructureNotifyMask | ExposureMask);
    XWindowAttributes wa;
    if (!XGetWindowAttributes(X.display, window, &wa))
        return cannotstart("SDL's window not seen from a second connection");
    X.visual = wa.visual;
    X.depth = wa.depth;
    X.winw = wa.width;
    X.winh = wa.height;
    int eventbase, errorbase;
    if (XRenderQueryExtension(X.display, &eventbase, &errorbase))
        X.format = XRenderFindVisualFormat(X.display, X.visual);
    X.gc = XCreateGC(X.display, window, 0, nullptr);
    if (!findlayout(wa.colormap)) return cannotstart("");
    if (!makestages()) return cannotstart("no memory for its buffers");
    XSetForeground(X.display, X.gc, X.pixels[0]);
    XSetGraphicsExposures(X.display, X.gc, False);
    if (X.format) X.target = XRenderCreatePicture(X.display, window, X.format, 0, nullptr);
    handoverreset(X.hand);
    followgeometry();
    followshrink();
    // A server short of memory for the pixmap at the window's scale: less of
    // the scale on the CPU, as when running.
    while (!syncok()) {
        if (!smallerafter(X.error.error_code)) {
            char text[120];
            XGetErrorText(X.display, X.error.error_code, text, sizeof text);
            snprintf(X.why, sizeof X.why,
                     "the X server failed its first requests: %s (request "
                     "%d.%d)",
                     text, X.error.request_code, X.error.minor_code);
            return cannotstart("");
        }
        X.failed = false;
        dropserverpicture();
        followgeometry();
        followshrink();
    }
    X.wakefd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (X.wakefd < 0) return cannotstart("no wake-up for its display thread");
    X.started = true; // errors from here on are the thread's to deal with
    return true;
}

bool xshowrun() {
    if (X.running) return true;
    if (pthread_create(&X.thread, nullptr, displaythread, nullptr))
        return cannotstart("no display thread");
    X.running = true;
    return true;
}

const char *xshowwhynot() {
    return X.why;
}

void xshowput() {
    const int64_t t0 = nowns();
    const uint64_t one = 1;
    if (handoverput(X.hand, screenpixels(), screentakebands(), t0) &&
        write(X.wakefd, &one, sizeof one) < 0) {
        // Full only when the thread is far behind: it is awake then anyway.
    }
    X.handovers.fetch_add(1, std::memory_order_relaxed);
    X.handoverns.fetch_add(nowns() - t0, std::memory_order_relaxed);
}

void xshowfill(bool on) {
    X.fillasked.store(on, std::memory_order_relaxed);
    const uint64_t one = 1;
    if (X.running && write(X.wakefd, &one, sizeof one) < 0) {
    }
}

const char *xshowended() {
    return X.gone.load(std::memory_order_acquire) ? X.why : nullptr;
}

bool xshowstop() {
    if (!X.running) {
        undo(); // started, never run
        return true;
    }
    X.running = false;
    X.quit = true;
    const uint64_t one = 1;
    if (write(X.wakefd, &one, sizeof one) < 0) {
    }
    timespec by;
    clock_gettime(CLOCK_MONOTONIC, &by);
    by.tv_sec += XSTOPMS / 1000;
    by.tv_nsec += (XSTOPMS % 1000) * 1000000L;
    if (by.tv_nsec >= 1000000000L) {
        by.tv_sec++;
        by.tv_nsec -= 1000000000L;
    }
    // A thread still waiting on the server then is left to the process's
    // end, with its connection: nothing of it can be closed without it.
    if (pthread_clockjoin_np(X.thread, nullptr, CLOCK_MONOTONIC, &by) != 0) return false;
    undo();
    return true;
}

bool xshowerror(Display *display, const XErrorEvent *error) {
    if (!X.display || display != X.display) return false;
    if (error->serial < X.freshserial) return true; // an echo of one dealt with
    if (!X.started) {
        if (!X.failed) X.error = *error;
        X.failed = true;
    } else if (!X.erred) {
        X.error = *error;
        X.erred = true;
    }
    return true;
}

extern "C" [[gnu::visibility("default")]] void windowxshowcounts(xshowcounts *out) {
    out->handovers = X.handovers;
    out->handoverns = X.handoverns;
    out->pictures = X.pictures;
    out->picturens = X.picturens;
    out->scale = X.scale;
    out->serverscaled = X.format != nullptr;
    out->shared = X.shared;
}
