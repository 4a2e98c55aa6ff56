#include "platform/window/wlshow.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>
#include <wayland-client.h>

#include "platform/screen.h"
#include "platform/window/wlfill.h"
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
    bool blank;     // to be cleared to black before it is written (laid anew)
    bool fresh;     // not committed since it was laid: damaged whole
    // Of the stale bands only the pixels that differ from what the buffer
    // shows are written: a line crosses most bands, but few pixels of each.
    // Filling, the screen as the buffer shows it: an output row is written
    // again only where the screen rows it reads changed.
    uint8_t seen[SCREENH * SCREENW]; // UNSEEN where it shows nothing yet
};

struct wlshowstate {
    wl_display *display;
    wl_surface *surface;
    wl_event_queue *queue;
    wl_registry *registry;
    wl_shm *shm;
    // The window's size in pixels as its owner last said, and whether it
    // wants whole scales.
    int wantw, wanth;
    bool wantwhole;
    // The buffers, at the window's size in pixels, in one shared mapping, and
    // the way the picture is laid in them.
    int w, h;
    bool filled;
    fillfit fill;
    std::vector<sharptap> coltaps, rowtaps;
    void *map;
    size_t mapsize;
    wlbuffer buffers[NBUFFERS];
    uint32_t pixels[NCOLORS];
    uint64_t damage; // bands changed since the last commit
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

// Filling, or whole scales: a window smaller than the screen shows the whole
// picture either way, and at a whole multiple the filled picture is the
// whole-scale one, exactly (as far as the CPU scales whole).
bool fills(int w, int h, bool whole) {
    const fillfit f = fillwindow(w, h);
    return (!whole && (!f.exact || f.up > MAXCPUSCALE)) || w < SCREENW || h < SCREENH;
}

// The picture laid in the buffers as whole asks: filling or at a whole
// scale, written whole into each, and owed until then.
void layout(bool whole) {
    L.filled = fills(L.w, L.h, whole);
    if (L.filled) {
        L.fill = fillwindow(L.w, L.h);
        L.coltaps.resize(size_t(L.fill.w));
        L.rowtaps.resize(size_t(L.fill.h));
        sharptaps(SCREENW, L.fill.up, L.fill.w, L.coltaps.data());
        sharptaps(SCREENH, L.fill.up, L.fill.h, L.rowtaps.data());
    }
    for (wlbuffer &b : L.buffers) {
        b.stale = ALLBANDS;
        b.fresh = true;
        memset(b.seen, UNSEEN, sizeof b.seen);
    }
    L.owed = true;
}

// Both buffers at w x h, black (a new memfd reads as zeros), every band to
// be written into each, the picture laid as whole asks.
bool makebuffers(int w, int h, bool whole) {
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
    }
    wl_shm_pool_destroy(pool);
    close(fd);
    layout(whole);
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

// Filling: the output rows whose screen rows changed since the buffer was
// written, each only across the output columns that read the changes.
void writefill(wlbuffer &b) {
    const fillfit &f = L.fill;
    rowchange changed[SCREENH];
    for (rowchange &c : changed) c = {-1, -2};
    eachbandrun(b.stale, [&](int first, int last) {
        for (int r = first; r < last; r++)
            changed[r] = rowdiffers(L.shown + r * SCREENW, b.seen + r * SCREENW);
    });
    for (int j = 0; j < f.h; j++) {
        const sharptap t = L.rowtaps[size_t(j)];
        int lo = SCREENW, hi = -1;
        for (const int r : {int(t.a), int(t.b)})
            if (changed[r].lo >= 0) {
                lo = std::min(lo, changed[r].lo);
                hi = std::max(hi, changed[r].hi);
            }
        const outputspan span = tapsreaching(L.coltaps.data(), f.w, lo, hi);
        if (span.first == span.last) continue;
        uint32_t *out = b.pixels + size_t(f.y + j) * size_t(L.w) + f.x + span.first;
        sharprow(L.shown, t, L.coltaps.data() + span.first, span.last - span.first, out);
    }
    for (int r = 0; r < SCREENH; r++)
        if (changed[r].lo >= 0) memcpy(b.seen + r * SCREENW, L.shown + r * SCREENW, SCREENW);
    b.stale = 0;
}

void damagefill() {
    const fillfit &f = L.fill;
    eachbandrun(L.damage, [&](int first, int last) {
        const outputspan rows = tapsreaching(L.rowtaps.data(), f.h, first, last - 1);
        if (rows.first < rows.last)
            wl_surface_damage_buffer(L.surface, f.x, f.y + rows.first, f.w, rows.last - rows.first);
    });
}

void damage(const wlbuffer &b, const windowfit &f) {
    // Buffer coordinates only from version 4 of the surface on.
    if (b.fresh || wl_proxy_get_version(reinterpret_cast<wl_proxy *>(L.surface)) < 4) {
        wl_surface_damage(L.surface, 0, 0, INT32_MAX, INT32_MAX);
        return;
    }
    if (L.filled) return damagefill();
    eachrun(L.damage, f, [&](int first, int last) {
        wl_surface_damage_buffer(L.surface, f.x + f.left * f.scale, f.y + first * f.scale,
                                 f.cols * f.scale, (last - first) * f.scale);
    });
}

// The shown screen onto the surface at the window's size now, into a
// buffer the compositor has let go; owed while it holds both.
void commit() {
    wl_display_dispatch_queue_pending(L.display, L.queue);
    const int w = L.wantw, h = L.wanth;
    if (w <= 0 || h <= 0) return;
    if ((w != L.w || h != L.h) && !makebuffers(w, h, L.wantwhole)) {
        L.owed = true;
        return;
    }
    // Laid anew in the same buffers: each cleared before it is next written,
    // none taken from the compositor while it may still show it.
    if (fills(w, h, L.wantwhole) != L.filled) {
        layout(L.wantwhole);
        for (wlbuffer &c : L.buffers) c.blank = true;
    }
    if (!L.damage && !L.owed) return;
    wlbuffer *b = nullptr;
    for (wlbuffer &c : L.buffers)
        if (!c.held) b = &c;
    if (!b) {
        L.owed = true;
        return;
    }
    const windowfit f = fitwindowat(w, h, MAXCPUSCALE);
    if (b->blank) memset(b->pixels, 0, size_t(w) * size_t(h) * 4);
    b->blank = false;
    if (L.filled)
        writefill(*b);
    else
        writebands(*b, f);
    wl_surface_attach(L.surface, b->buffer, 0, 0);
    damage(*b, f);
    wl_surface_commit(L.surface);
    b->fresh = false;
    b->held = true;
    L.damage = 0;
    L.owed = false;
    // Never waits: what the socket cannot take now goes with the next flush.
    wl_display_flush(L.display);
}

} // namespace

wlshowstarted wlshowstart(wl_display *display, wl_surface *surface, int64_t deadline) {
    // The record in place: its screen is 300 KB.
    L.wantw = L.wanth = 0;
    L.wantwhole = false;
    L.display = display;
    L.surface = surface;
    L.shm = nullptr;
    L.map = nullptr;
    L.w = L.h = 0;
    for (wlbuffer &b : L.buffers) b = {};
    memset(L.shown, 0, sizeof L.shown);
    L.damage = 0;
    L.owed = false;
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

void wlshowsize(int w, int h, bool whole) {
    L.wantw = w;
    L.wanth = h;
    L.wantwhole = whole;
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
    L.coltaps = {};
    L.rowtaps = {};
}
