// The screen in an SDL window: whole-number scales of 640x480, centred on
// black, written straight into the window surface (no renderer, no GL).
#include <SDL.h>
#include <SDL_syswm.h>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/clock.h"
#include "platform/keyqueue.h"
#include "platform/parts.h"
#include "platform/screen.h"
#include "platform/view.h"
#include "platform/window/windowfit.h"
#include "platform/window/windowkeys.h"

namespace {

constexpr int64_t NS_PER_S = 1000000000;
constexpr int FALLBACKHZ = 60;

// A scaled row is built here once, then copied to each of its repeats.
constexpr int STAGEBYTES = 64 * 1024;

struct windowstate {
    SDL_Window *window;
    windowkeyreader keyreader;
    int64_t refresh;

    // The surface last drawn into and the picture's place on it; a change of
    // either clears the border once.
    SDL_Surface *drawnsurface;
    int drawnw, drawnh;
    bool geometrychanged;
    windowfit fit;
    uint32_t palettepixels[NCOLORS]; // PALETTE as the surface's pixel values
    // Two 32-bit pixels side by side, the left one first in memory: index
    // left | right << 4; and each one twice.
    uint64_t pairpixels[NCOLORS * NCOLORS];
    uint64_t twicepixels[NCOLORS];
    bool wholeupdate; // the border was just cleared: show it all

    // What the surface shows, as palette indices: a present converts only
    // what differs from it, so at the slow speeds it costs the few pixels
    // that moved.
    uint8_t shown[SCREENH * SCREENW];
    bool shownvalid;

    // Events seen while taking them that want the window shown again.
    bool needpresent;
    int connection; // the X server's socket, -1 when not on X

    // The desktop the window opened on, and what it opened at.
    SDL_Rect usable;
    int probew, probeh; // a 640x480 window in pixels: the pixel density
    windowsize opened;
    // The window manager tells the frame it puts round the window only a
    // little after showing it; until this nowns() time the pump looks out for
    // it. 0 once settled.
    int64_t framedeadline;
};

// Reset as a whole when the window opens.
windowstate W;

// Scratch, not state: nothing in it lasts from one row to the next, and
// outside the record a reset never touches its pages.
alignas(16) uint8_t stage[STAGEBYTES];

constexpr int64_t FRAMEWAITNS = 500 * NS_PER_MS;

// SDL tries Wayland whenever it finds no X server, and libwayland then
// complains on stderr; only a Wayland session is worth trying it (its socket
// is WAYLAND_DISPLAY, relative to XDG_RUNTIME_DIR unless a path). An
// SDL_VIDEODRIVER in the environment still wins over this hint.
void choosedriver() {
    const char *wayland = getenv("WAYLAND_DISPLAY");
    bool session = wayland && *wayland && (*wayland == '/' || getenv("XDG_RUNTIME_DIR"));
    if (!session) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
}

// The drivers SDL falls back to without a display show nothing to anyone.
bool blinddriver() {
    const char *driver = SDL_GetCurrentVideoDriver();
    return !driver || strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0;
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

// Opened hidden at 640x480 to learn the pixel density, then sized to the
// desktop and shown.
void sizewindow() {
    W.framedeadline = 0;
    if (SDL_GetDisplayUsableBounds(0, &W.usable) != 0) return;
    SDL_GetWindowSizeInPixels(W.window, &W.probew, &W.probeh);
    W.opened = opensize(W.usable.w, W.usable.h, 0, 0, W.probew, W.probeh);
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
    windowsize framed =
        opensize(W.usable.w, W.usable.h, left + right, top + bottom, W.probew, W.probeh);
    if (framed.scale < W.opened.scale) placewindow(framed, top, left, bottom, right);
}

// The X server gone (killed, shut down, the link cut). Xlib's own handler
// prints a paragraph and exits with 1; this one puts the terminal back
// first, so its one line lands below the prompt's, then exits the same way.
int onxioerror(Display *display) {
    if (SESSION) SESSION->restore();
    fprintf(stderr, "draxum: lost the connection to the X server (%s)\n", DisplayString(display));
    exit(1);
}

// SDL loads Xlib itself at run time, so the setter is looked up there.
void catchxioerrors() {
    const char *driver = SDL_GetCurrentVideoDriver();
    if (!driver || strcmp(driver, "x11") != 0) return;
    void *xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!xlib) return;
    using handler = int (*)(Display *);
    auto set = reinterpret_cast<handler (*)(handler)>(dlsym(xlib, "XSetIOErrorHandler"));
    if (set) set(onxioerror);
    dlclose(xlib);
}

int xconnection() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(W.window, &info) || info.subsystem != SDL_SYSWM_X11) return -1;
    return ConnectionNumber(info.info.x11.display);
}

bool windowopen() {
    W = windowstate{};
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); // the terminal layer owns signals
    // Keeps the window surface on shared memory instead of GL, which under a
    // software GL costs several times the time and memory.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    choosedriver();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    if (blinddriver()) {
        SDL_Quit();
        return false;
    }
    catchxioerrors();
    W.window =
        SDL_CreateWindow("DRAXUM", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, SCREENW, SCREENH,
                         SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!W.window) {
        SDL_Quit();
        return false;
    }
    sizewindow();
    SDL_ShowWindow(W.window);
    SDL_StartTextInput();
    W.geometrychanged = true;
    noterefresh();
    W.connection = xconnection();
    return true;
}

void togglefullscreen() {
    bool full = SDL_GetWindowFlags(W.window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(W.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    W.geometrychanged = true;
    W.needpresent = true;
}

void takekeys(const SDL_Event &event) {
    unsigned char bytes[WINDOWKEYMAX];
    windowcommand command;
    int n = windowkeyevent(W.keyreader, event, bytes, &command);
    for (int i = 0; i < n; i++) postkey(bytes[i]);
    if (command == WINDOW_FULLSCREEN) togglefullscreen();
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
        W.geometrychanged = true;
        W.needpresent = true;
        break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
        W.wholeupdate = true; // the server has lost the border too
        W.needpresent = true;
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
        default:
            break;
        }
    }
}

// A new surface, size or format: the palette as its pixels, the picture's
// place, and black all round.
void setupsurface(SDL_Surface *surface) {
    for (int i = 0; i < NCOLORS; i++)
        W.palettepixels[i] = SDL_MapRGB(surface->format, PALETTE[i].r, PALETTE[i].g, PALETTE[i].b);
    for (int i = 0; i < NCOLORS * NCOLORS; i++)
        W.pairpixels[i] = W.palettepixels[i % NCOLORS] | uint64_t{W.palettepixels[i / NCOLORS]}
                                                             << 32;
    for (int i = 0; i < NCOLORS; i++) W.twicepixels[i] = W.pairpixels[i * (NCOLORS + 1)];
    W.fit = fitwindow(surface->w, surface->h);
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    W.drawnsurface = surface;
    W.drawnw = surface->w;
    W.drawnh = surface->h;
    W.geometrychanged = false;
    W.wholeupdate = true;
    W.shownvalid = false;
}

// n screen pixels from src into the staging row, each scale pixels wide.
template <typename T> void stagerow(const uint8_t *src, int n, int scale) {
    T pixels[NCOLORS];
    for (int i = 0; i < NCOLORS; i++) pixels[i] = T(W.palettepixels[i]);
    T *out = reinterpret_cast<T *>(stage);
    if (scale == 1) {
        for (int i = 0; i < n; i++) out[i] = pixels[src[i]];
        return;
    }
    for (int i = 0; i < n; i++) {
        T v = pixels[src[i]];
        for (int k = 0; k < scale; k++) *out++ = v;
    }
}

// Three bytes a pixel: the value's low bytes in memory order.
void stagerow24(const uint8_t *src, int n, int scale) {
    uint8_t *out = stage;
    for (int i = 0; i < n; i++) {
        uint32_t v = W.palettepixels[src[i]];
        for (int k = 0; k < scale; k++, out += 3) memcpy(out, &v, 3);
    }
}

void stagerow(int bpp, const uint8_t *src, int n, int scale) {
    switch (bpp) {
    case 4:
        stagerow<uint32_t>(src, n, scale);
        break;
    case 3:
        stagerow24(src, n, scale);
        break;
    case 2:
        stagerow<uint16_t>(src, n, scale);
        break;
    default:
        stagerow<uint8_t>(src, n, scale);
        break;
    }
}

// The X server reads the surface from another core; plain stores into it
// first fetch each cache line back from there, which made a present several
// times slower. Stores that bypass the cache do not wait for that.
void streamcopy(uint8_t *dst, const uint8_t *src, size_t n) {
#ifdef __SSE2__
    size_t head = (16 - reinterpret_cast<uintptr_t>(dst) % 16) % 16;
    if (head > n) head = n;
    memcpy(dst, src, head);
    dst += head, src += head, n -= head;
    for (; n >= 16; n -= 16, dst += 16, src += 16)
        _mm_stream_si128(reinterpret_cast<__m128i *>(dst),
                         _mm_loadu_si128(reinterpret_cast<const __m128i *>(src)));
#endif
    memcpy(dst, src, n);
}

// One pixel or two into the surface past the cache, as in streamcopy; p is
// aligned to the store's size.
void put32(uint8_t *p, uint32_t v) {
#if defined(__SSE2__)
    _mm_stream_si32(reinterpret_cast<int *>(p), int(v));
#else
    memcpy(p, &v, 4);
#endif
}

void put64(uint8_t *p, uint64_t v) {
#if defined(__SSE2__) && defined(__x86_64__)
    _mm_stream_si64(reinterpret_cast<long long *>(p), (long long)v);
#else
    memcpy(p, &v, 8);
#endif
}

// 32-bit pixels at scales 1 and 2, the usual case, skip the staging row: they
// go from the screen straight into the surface 8 bytes a store, both rows of a
// scale of 2 in one pass. Presents at 2x took half as long. Rows are 4-byte
// aligned; one that starts half way into 8 bytes begins and ends with a 4-byte
// store.
void streamrow1(uint8_t *out, const uint8_t *src, int n) {
    if (reinterpret_cast<uintptr_t>(out) % 8 != 0) {
        put32(out, W.palettepixels[*src++]);
        out += 4;
        n--;
    }
    for (; n >= 2; n -= 2, src += 2, out += 8) put64(out, W.pairpixels[src[0] | src[1] << 4]);
    if (n) put32(out, W.palettepixels[*src]);
}

// ROWS rows pitch apart, all aligned alike.
template <int ROWS> void streamrow2(uint8_t *out, ptrdiff_t pitch, const uint8_t *src, int n) {
    if (reinterpret_cast<uintptr_t>(out) % 8 == 0) {
        for (int i = 0; i < n; i++, out += 8)
            for (int k = 0; k < ROWS; k++) put64(out + k * pitch, W.twicepixels[src[i]]);
        return;
    }
    // Each 8 bytes: the second copy of one pixel, the first of the next.
    for (int k = 0; k < ROWS; k++) put32(out + k * pitch, W.palettepixels[src[0]]);
    out += 4;
    for (int i = 0; i + 1 < n; i++, out += 8)
        for (int k = 0; k < ROWS; k++)
            put64(out + k * pitch, W.pairpixels[src[i] | src[i + 1] << 4]);
    for (int k = 0; k < ROWS; k++) put32(out + k * pitch, W.palettepixels[src[n - 1]]);
}

void streamrow32(uint8_t *out, ptrdiff_t pitch, const uint8_t *src, int n, int scale) {
    if (scale == 1) {
        streamrow1(out, src, n);
    } else if (pitch % 8 == 0) {
        streamrow2<2>(out, pitch, src, n);
    } else {
        streamrow2<1>(out, pitch, src, n);
        streamrow2<1>(out + pitch, pitch, src, n);
    }
}

// Each changed span of a screen row is converted once into the staging row
// (in pieces, should a row at a huge scale not fit), then copied to its scale
// rows; or at 32 bits and scales 1 and 2, straight into each. Returns the part
// of the surface that changed.
SDL_Rect drawpicture(SDL_Surface *surface) {
    int scale = W.fit.scale;
    int bpp = surface->format->BytesPerPixel;
    int piece = STAGEBYTES / (scale * bpp);
    auto *base = static_cast<uint8_t *>(surface->pixels) +
                 intptr_t(W.fit.y + W.fit.top) * surface->pitch + (W.fit.x + W.fit.left) * bpp;
    const int offset = W.fit.top * SCREENW + W.fit.left;
    const uint8_t *src = screenpixels() + offset;
    uint8_t *was = W.shown + offset;
    int top = W.fit.rows, bottom = -1, left = W.fit.cols, right = -1;
    const bool direct = bpp == 4 && scale <= 2 && surface->pitch % 4 == 0 &&
                        reinterpret_cast<uintptr_t>(base) % 4 == 0;
    for (int r = 0; r < W.fit.rows; r++, src += SCREENW, was += SCREENW) {
        int first = 0, last = W.fit.cols - 1;
        if (W.shownvalid && !changedspan(src, was, W.fit.cols, first, last)) continue;
        top = std::min(top, r);
        bottom = r;
        left = std::min(left, first);
        right = std::max(right, last);
        uint8_t *row = base + intptr_t(r) * scale * surface->pitch;
        if (direct) {
            streamrow32(row + intptr_t(first) * scale * bpp, surface->pitch, src + first,
                        last + 1 - first, scale);
        } else {
            for (int c = first; c <= last; c += piece) {
                int n = std::min(piece, last + 1 - c);
                stagerow(bpp, src + c, n, scale);
                for (int k = 0; k < scale; k++)
                    streamcopy(row + intptr_t(k) * surface->pitch + intptr_t(c) * scale * bpp,
                               stage, size_t(n) * scale * bpp);
            }
        }
        memcpy(was + first, src + first, size_t(last + 1 - first));
    }
#ifdef __SSE2__
    _mm_sfence(); // the streamed stores are out before the server reads them
#endif
    W.shownvalid = true;
    if (bottom < 0) return SDL_Rect{0, 0, 0, 0};
    return SDL_Rect{W.fit.x + (W.fit.left + left) * scale, W.fit.y + (W.fit.top + top) * scale,
                    (right + 1 - left) * scale, (bottom + 1 - top) * scale};
}

// After a clear or an expose the whole surface goes out; after that only
// what changed.
void showsurface(const SDL_Rect &changed) {
    if (W.wholeupdate) {
        SDL_UpdateWindowSurface(W.window);
        W.wholeupdate = false;
        return;
    }
    if (changed.w > 0 && changed.h > 0) SDL_UpdateWindowSurfaceRects(W.window, &changed, 1);
}

void present() {
    // Showing the surface syncs with the X server, which may read events on
    // the way; take them now, or they would wait in Xlib while the pacer
    // sleeps on the connection. One more round if they asked for a present.
    for (int round = 0; round < 2; round++) {
        W.needpresent = false;
        SDL_Surface *surface = SDL_GetWindowSurface(W.window);
        if (!surface) break;
        if (W.geometrychanged || surface != W.drawnsurface || surface->w != W.drawnw ||
            surface->h != W.drawnh)
            setupsurface(surface);
        if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
        SDL_Rect changed = drawpicture(surface);
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        showsurface(changed);
        takeevents();
        if (!W.needpresent) break;
    }
}

void windowpump() {
    takeevents();
    checkframe();
    // The pacer presents only for new drawing; an exposed or resized window
    // needs it now.
    if (W.needpresent) present();
}

int windoweventfd() {
    return W.connection;
}

int64_t windowrefreshns() {
    return W.refresh;
}

void windowclose() {
    SDL_DestroyWindow(W.window);
    W.window = nullptr;
    W.drawnsurface = nullptr;
    SDL_Quit();
}

} // namespace

extern const view windowview = {
    "window", windowopen, windowpump, present, windoweventfd, windowrefreshns, windowclose,
};
