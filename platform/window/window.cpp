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

// What the surface shows, as palette indices: a present converts only what
// differs from it, so at the slow speeds it costs the few pixels that moved.
uint8_t shown[SCREENH * SCREENW];
bool shownvalid;

// A scaled row is built here once, then copied to each of its repeats.
constexpr int STAGEBYTES = 64 * 1024;
alignas(16) uint8_t stage[STAGEBYTES];

// Events seen while taking them that want the window shown again.
bool needpresent;
int connection; // the X server's socket, -1 when not on X

// The desktop the window opened on, and what it opened at.
SDL_Rect usable;
int probew, probeh; // a 640x480 window in pixels: the pixel density
windowsize opened;
// The window manager tells the frame it puts round the window only a little
// after showing it; until this nowns() time the pump looks out for it. 0 once
// settled.
int64_t framedeadline;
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
    int display = SDL_GetWindowDisplayIndex(window);
    int hz = 0;
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0) hz = mode.refresh_rate;
    refresh = NS_PER_S / (hz > 0 ? hz : FALLBACKHZ);
}

// Centred on the usable desktop, frame and all.
void placewindow(windowsize size, int top, int left, int bottom, int right) {
    SDL_SetWindowSize(window, size.w, size.h);
    int x = usable.x + (usable.w - (size.w + left + right)) / 2 + left;
    int y = usable.y + (usable.h - (size.h + top + bottom)) / 2 + top;
    SDL_SetWindowPosition(window, std::max(x, usable.x + left), std::max(y, usable.y + top));
}

// Opened hidden at 640x480 to learn the pixel density, then sized to the
// desktop and shown.
void sizewindow() {
    framedeadline = 0;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return;
    SDL_GetWindowSizeInPixels(window, &probew, &probeh);
    opened = opensize(usable.w, usable.h, 0, 0, probew, probeh);
    placewindow(opened, 0, 0, 0, 0);
    framedeadline = nowns() + FRAMEWAITNS;
}

// Once the frame is known: a window that does not fit the desktop with its
// frame goes down a scale.
void checkframe() {
    if (!framedeadline) return;
    int top = 0, left = 0, bottom = 0, right = 0;
    bool known = SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) == 0;
    if (known && top + left + bottom + right == 0 && nowns() < framedeadline) return;
    framedeadline = 0;
    if (!known || (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN)) return;
    windowsize framed = opensize(usable.w, usable.h, left + right, top + bottom, probew, probeh);
    if (framed.scale < opened.scale) placewindow(framed, top, left, bottom, right);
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
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return -1;
    return ConnectionNumber(info.info.x11.display);
}

bool windowopen() {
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
    window =
        SDL_CreateWindow("DRAXUM", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, SCREENW, SCREENH,
                         SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        SDL_Quit();
        return false;
    }
    sizewindow();
    SDL_ShowWindow(window);
    SDL_StartTextInput();
    keyreader = {};
    drawnsurface = nullptr;
    geometrychanged = true;
    needpresent = false;
    noterefresh();
    connection = xconnection();
    return true;
}

void togglefullscreen() {
    bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    geometrychanged = true;
    needpresent = true;
}

void takekeys(const SDL_Event &event) {
    unsigned char bytes[WINDOWKEYMAX];
    windowcommand command;
    int n = windowkeyevent(keyreader, event, bytes, &command);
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
        geometrychanged = true;
        needpresent = true;
        break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
        wholeupdate = true; // the server has lost the border too
        needpresent = true;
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
        palettepixels[i] = SDL_MapRGB(surface->format, PALETTE[i].r, PALETTE[i].g, PALETTE[i].b);
    for (int i = 0; i < NCOLORS * NCOLORS; i++)
        pairpixels[i] = palettepixels[i % NCOLORS] | uint64_t{palettepixels[i / NCOLORS]} << 32;
    for (int i = 0; i < NCOLORS; i++) twicepixels[i] = pairpixels[i * (NCOLORS + 1)];
    fit = fitwindow(surface->w, surface->h);
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    drawnsurface = surface;
    drawnw = surface->w;
    drawnh = surface->h;
    geometrychanged = false;
    wholeupdate = true;
    shownvalid = false;
}

// n screen pixels from src into the staging row, each scale pixels wide.
template <typename T> void stagerow(const uint8_t *src, int n, int scale) {
    T pixels[NCOLORS];
    for (int i = 0; i < NCOLORS; i++) pixels[i] = T(palettepixels[i]);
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
        uint32_t v = palettepixels[src[i]];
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
        put32(out, palettepixels[*src++]);
        out += 4;
        n--;
    }
    for (; n >= 2; n -= 2, src += 2, out += 8) put64(out, pairpixels[src[0] | src[1] << 4]);
    if (n) put32(out, palettepixels[*src]);
}

// ROWS rows pitch apart, all aligned alike.
template <int ROWS> void streamrow2(uint8_t *out, ptrdiff_t pitch, const uint8_t *src, int n) {
    if (reinterpret_cast<uintptr_t>(out) % 8 == 0) {
        for (int i = 0; i < n; i++, out += 8)
            for (int k = 0; k < ROWS; k++) put64(out + k * pitch, twicepixels[src[i]]);
        return;
    }
    // Each 8 bytes: the second copy of one pixel, the first of the next.
    for (int k = 0; k < ROWS; k++) put32(out + k * pitch, palettepixels[src[0]]);
    out += 4;
    for (int i = 0; i + 1 < n; i++, out += 8)
        for (int k = 0; k < ROWS; k++) put64(out + k * pitch, pairpixels[src[i] | src[i + 1] << 4]);
    for (int k = 0; k < ROWS; k++) put32(out + k * pitch, palettepixels[src[n - 1]]);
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

// First and last column in [0, n) where the rows differ; false when none.
bool changedspan(const uint8_t *now, const uint8_t *was, int n, int &first, int &last) {
    if (memcmp(now, was, size_t(n)) == 0) return false;
    first = 0;
    while (now[first] == was[first]) first++;
    last = n - 1;
    while (now[last] == was[last]) last--;
    return true;
}

// Each changed span of a screen row is converted once into the staging row
// (in pieces, should a row at a huge scale not fit), then copied to its scale
// rows; or at 32 bits and scales 1 and 2, straight into each. Returns the part
// of the surface that changed.
SDL_Rect drawpicture(SDL_Surface *surface) {
    int scale = fit.scale;
    int bpp = surface->format->BytesPerPixel;
    int piece = STAGEBYTES / (scale * bpp);
    auto *base = static_cast<uint8_t *>(surface->pixels) +
                 intptr_t(fit.y + fit.top) * surface->pitch + (fit.x + fit.left) * bpp;
    const int offset = fit.top * SCREENW + fit.left;
    const uint8_t *src = screenpixels() + offset;
    uint8_t *was = shown + offset;
    int top = fit.rows, bottom = -1, left = fit.cols, right = -1;
    const bool direct = bpp == 4 && scale <= 2 && surface->pitch % 4 == 0 &&
                        reinterpret_cast<uintptr_t>(base) % 4 == 0;
    for (int r = 0; r < fit.rows; r++, src += SCREENW, was += SCREENW) {
        int first = 0, last = fit.cols - 1;
        if (shownvalid && !changedspan(src, was, fit.cols, first, last)) continue;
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
    shownvalid = true;
    if (bottom < 0) return SDL_Rect{0, 0, 0, 0};
    return SDL_Rect{fit.x + (fit.left + left) * scale, fit.y + (fit.top + top) * scale,
                    (right + 1 - left) * scale, (bottom + 1 - top) * scale};
}

// After a clear or an expose the whole surface goes out; after that only
// what changed.
void showsurface(const SDL_Rect &changed) {
    if (wholeupdate) {
        SDL_UpdateWindowSurface(window);
        wholeupdate = false;
        return;
    }
    if (changed.w > 0 && changed.h > 0) SDL_UpdateWindowSurfaceRects(window, &changed, 1);
}

void present() {
    // Showing the surface syncs with the X server, which may read events on
    // the way; take them now, or they would wait in Xlib while the pacer
    // sleeps on the connection. One more round if they asked for a present.
    for (int round = 0; round < 2; round++) {
        needpresent = false;
        SDL_Surface *surface = SDL_GetWindowSurface(window);
        if (!surface) break;
        if (geometrychanged || surface != drawnsurface || surface->w != drawnw ||
            surface->h != drawnh)
            setupsurface(surface);
        if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
        SDL_Rect changed = drawpicture(surface);
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        showsurface(changed);
        takeevents();
        if (!needpresent) break;
    }
}

void windowpump() {
    takeevents();
    checkframe();
    // The pacer presents only for new drawing; an exposed or resized window
    // needs it now.
    if (needpresent) present();
}

int windoweventfd() {
    return connection;
}

int64_t windowrefreshns() {
    return refresh;
}

void windowclose() {
    SDL_DestroyWindow(window);
    window = nullptr;
    drawnsurface = nullptr;
    SDL_Quit();
}

} // namespace

extern const view windowview = {
    "window", windowopen, windowpump, present, windoweventfd, windowrefreshns, windowclose,
};
