#include "platform/window/wlshow.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include "platform/screen.h"
#include "platform/window/wlwait.h"
#include "platform/window/xpixels.h"
#include "platform/windowfit.h"

namespace {

constexpr int NBUFFERS = 2;

struct wlbuffer {
    wl_buffer *buffer;
    uint32_t *pixels;
    bool held;      // the compositor's until it lets it go
    uint64_t stale; // bands of the shown screen not yet written into it
    // Of the stale bands only the pixels that differ from what the buffer
    // shows are written: a line crosses most bands, but few pixels of each.
    uint8_t seen[SCREENH * SCREENW]; // UNSEEN where it shows nothing yet
};

struct wlshowstate {
    SDL_Window *window;
    wl_display *display;
    wl_surface *surface;
    wl_event_queue *queue;
    wl_registry *registry;
    wl_shm *shm;
    // The buffers, at the window's size in pixels, in one shared mapping.
    int w, h;
    void *map;
    size_t mapsize;
    wlbuffer buffers[NBUFFERS];
    uint32_t pixels[NCOLORS];
    uint64_t damage; // bands changed since the last commit
    bool whole;      // the whole surface to be damaged (new buffers)
    bool owed;       // a picture not yet committed
    // The screen as of the last frame end: a pump can come in the middle of
    // a frame, and what it commits must still be whole frames.
    uint8_t shown[SCREENH * SCREENW];
};

wlshowstate L;

void onglobal(void *, wl_registry *registry, uint32_t name, const char *interface, uint32_t) {
    if (!L.shm && strcmp(interface, wl_shm_interface.name) == 0)
        L.shm = static_cast<wl_shm *>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
}

void onglobalremove(void *, wl_registry *, uint32_t) {}

const wl_registry_listener REGISTRYLISTENER = {onglobal, onglobalremove};

void onrelease(void *data, wl_buffer *) {
    static_cast<wlbuffer *>(data)->held = false;
}

const wl_buffer_listener BUFFERLISTENER = {onrelease};

void dropbuffers() {
    // The compositor keeps its own mapping of one it still shows.
    for (wlbuffer &b : L.buffers) {
        if (b.buffer) wl_buffer_destroy(b.buffer);
        b = {};
    }
    if (L.map) munmap(L.map, L.mapsize);
    L.map = nullptr;
    L.mapsize = 0;
    L.w = L.h = 0;
}

// Both buffers at w x h, black (a new memfd reads as zeros), every band to
// be written into each.
bool makebuffers(int w, int h) {
    dropbuffers();
    const size_t one = size_t(w) * size_t(h) * 4;
    if (one * NBUFFERS > size_t(INT32_MAX)) return false;
    const int fd = memfd_create("draxum-window", MFD_CLOEXEC);
    if (fd < 0) return false;
    void *map = MAP_FAILED;
    if (ftruncate(fd, off_t(one * NBUFFERS)) == 0)
        map = mmap(nullptr, one * NBUFFERS, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        close(fd);
        return false;
    }
    L.map = map;
    L.mapsize = one * NBUFFERS;
    L.w = w;
    L.h = h;
    wl_shm_pool *pool = wl_shm_create_pool(L.shm, fd, int32_t(L.mapsize));
    for (int i = 0; i < NBUFFERS; i++) {
        wlbuffer &b = L.buffers[i];
        b.pixels = reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(map) + one * i);
        b.buffer =
            wl_shm_pool_create_buffer(pool, int32_t(one * i), w, h, w * 4, WL_SHM_FORMAT_XRGB8888);
        wl_buffer_add_listener(b.buffer, &BUFFERLISTENER, &b);
        b.stale = ALLBANDS;
        memset(b.seen, UNSEEN, sizeof b.seen);
    }
    wl_shm_pool_destroy(pool);
    close(fd);
    L.whole = true;
    return true;
}

// The screen rows of bands in view, as runs: [first, last) of each run.
template <typename F> void eachrun(uint64_t bands, const windowfit &f, F &&run) {
    eachbandrun(bands, [&](int b0, int b1) {
        const int first = std::max(b0, f.top);
        const int last = std::min(b1, f.top + f.rows);
        if (first < last) run(first, last);
    });
}

void writebands(wlbuffer &b, const windowfit &f) {
    const ptrdiff_t pitch = ptrdiff_t(L.w) * 4;
    const int end = f.left + f.cols;
    eachrun(b.stale, f, [&](int first, int last) {
        for (int r = first; r < last; r++) {
            const uint8_t *now = L.shown + r * SCREENW;
            uint8_t *had = b.seen + r * SCREENW;
            uint8_t *out = reinterpret_cast<uint8_t *>(b.pixels) + (f.y + r * f.scale) * pitch;
            scalechanges(now, had, f.left, end, f.scale, L.pixels, 4, out + f.x * 4, pitch);
        }
    });
    b.stale = 0;
}

void damage(const windowfit &f) {
    // Buffer coordinates only from version 4 of the surface on.
    if (L.whole || wl_proxy_get_version(reinterpret_cast<wl_proxy *>(L.surface)) < 4) {
        wl_surface_damage(L.surface, 0, 0, INT32_MAX, INT32_MAX);
        return;
    }
    eachrun(L.damage, f, [&](int first, int last) {
        wl_surface_damage_buffer(L.surface, f.x + f.left * f.scale, f.y + first * f.scale,
                                 f.cols * f.scale, (last - first) * f.scale);
    });
}

// The shown screen onto the surface at the window's size now, into a
// buffer the compositor has let go; owed while it holds both.
void commit() {
    wl_display_dispatch_queue_pending(L.display, L.queue);
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(L.window, &w, &h);
    if (w <= 0 || h <= 0) return;
    if ((w != L.w || h != L.h) && !makebuffers(w, h)) {
        L.owed = true;
        return;
    }
    if (!L.damage && !L.whole && !L.owed) return;
    wlbuffer *b = nullptr;
    for (wlbuffer &c : L.buffers)
        if (!c.held) b = &c;
    if (!b) {
        L.owed = true;
        return;
    }
    const windowfit f = fitwindowat(w, h, MAXCPUSCALE);
    writebands(*b, f);
    wl_surface_attach(L.surface, b->buffer, 0, 0);
    damage(f);
    wl_surface_commit(L.surface);
    b->held = true;
    L.damage = 0;
    L.whole = false;
    L.owed = false;
    // Never waits: what the socket cannot take now goes with the next flush.
    wl_display_flush(L.display);
}

} // namespace

wlshowstarted wlshowstart(SDL_Window *window, wl_display *display, wl_surface *surface,
                          int64_t deadline) {
    // The record in place: its screen is 300 KB.
    L.window = window;
    L.display = display;
    L.surface = surface;
    L.shm = nullptr;
    L.map = nullptr;
    L.w = L.h = 0;
    for (wlbuffer &b : L.buffers) b = {};
    memset(L.shown, 0, sizeof L.shown);
    L.damage = 0;
    L.whole = L.owed = false;
    // The globals asked for on a queue of our own: SDL's stays SDL's.
    L.queue = wl_display_create_queue(display);
    auto *wrapped = static_cast<wl_display *>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapped), L.queue);
    L.registry = wl_display_get_registry(wrapped);
    wl_proxy_wrapper_destroy(wrapped);
    wl_registry_add_listener(L.registry, &REGISTRYLISTENER, nullptr);
    const bool answered = wlroundtripby(display, L.queue, deadline);
    if (!answered || !L.shm) {
        wlshowstop();
        return answered ? WLSHOW_NOSHM : WLSHOW_SILENT;
    }
    // XRGB8888 is one every compositor takes: 0x00RRGGBB in memory's order.
    palettepixels({0xFF0000, 0x00FF00, 0x0000FF, 4, false}, L.pixels);
    return WLSHOW_ON;
}

void wlshowpresent() {
    const uint64_t bands = screentakebands();
    if (bands) {
        eachbandrun(bands, [](int first, int last) {
            memcpy(L.shown + first * SCREENW, screenpixels() + first * SCREENW,
                   size_t(last - first) * SCREENW);
        });
        for (wlbuffer &b : L.buffers) b.stale |= bands;
        L.damage |= bands;
    }
    commit();
}

void wlshowpump() {
    commit();
}

void wlshowstop() {
    dropbuffers();
    if (L.shm) wl_shm_destroy(L.shm);
    if (L.registry) wl_registry_destroy(L.registry);
    if (L.queue) wl_event_queue_destroy(L.queue);
    L.shm = nullptr;
    L.registry = nullptr;
    L.queue = nullptr;
    L.display = nullptr;
}
