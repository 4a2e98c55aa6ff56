// What one present costs, for each way of getting the screen in memory onto
// an X display: the window view's own (palette pixels written straight into
// the window surface), and a streaming texture drawn by an SDL renderer, which
// the product does not use and which lives here only to be compared.
//
// Usage: bench_present WAY PLACE [PRESENTS [GAPMS]]
//   WAY    surface | software | opengl | opengles2
//   PLACE  window (the scale the desktop gives) | fullscreen
//   GAPMS  draw frames for this long between presents, as the frame loop
//          does at full speed (default 0: back to back)
// Prints one line of key=value: ms per present (mean, median, p90), the
// picture's scale and window size, the GL renderer if any, and VmHWM.
#include <SDL.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/memoryframe.h"
#include "model/bouncingline.h"
#include "platform/clock.h"
#include "platform/graphics.h"
#include "platform/pacer.h"
#include "platform/screen.h"
#include "platform/view.h"
#include "platform/window/windowfit.h"

namespace {

SDL_Window *created; // the window the view made, caught at link level
int64_t gapns;       // drawing between two timed presents

void drawframes(bouncingline &first, bouncingline &second, int n) {
    for (int i = 0; i < n; i++) memoryframe(first, second);
}

// New drawing for each present. Back to back: the whole screen in the next
// colour, so every pixel has changed, the most a present can have to do (and
// near what a refresh's worth of frames at full speed leaves). With a gap:
// the demo's frames for that long, as the frame loop draws between presents.
void drawsome(bouncingline &first, bouncingline &second) {
    if (!gapns) {
        const int color = 1 + (screenpixels()[0] % (NCOLORS - 1));
        for (int y = 0; y < SCREENH; y++) drawline(0, y, SCREENW - 1, y, color);
        return;
    }
    const int64_t end = nowns() + gapns;
    while (nowns() < end) drawframes(first, second, 256);
}

long hwmkb() {
    FILE *f = fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    while (fgets(line, sizeof line, f))
        if (strncmp(line, "VmHWM:", 6) == 0) kb = atol(line + 6);
    fclose(f);
    return kb;
}

// Events for a while, so the window has settled at its size.
void settle(int ms) {
    const int64_t end = nowns() + int64_t(ms) * NS_PER_MS;
    SDL_Event e;
    while (nowns() < end) {
        while (SDL_PollEvent(&e)) {
        }
        SDL_Delay(5);
    }
}

struct timing {
    std::vector<int64_t> ns;
    int scale, w, h;
    const char *gl;
    const char *how; // how the fullscreen picture was had
};

void report(const char *way, const char *place, timing &t) {
    std::vector<int64_t> &v = t.ns;
    if (v.empty()) {
        printf("way=%s place=%s error=1\n", way, place);
        return;
    }
    int64_t sum = 0;
    for (int64_t x : v) sum += x;
    std::sort(v.begin(), v.end());
    printf("way=%s place=%s presents=%zu mean_ms=%.3f median_ms=%.3f p90_ms=%.3f scale=%d "
           "w=%d h=%d gl=\"%s\" how=\"%s\" hwm_kb=%ld\n",
           way, place, v.size(), double(sum) / double(v.size()) / 1e6,
           double(v[v.size() / 2]) / 1e6, double(v[v.size() * 9 / 10]) / 1e6, t.scale, t.w, t.h,
           t.gl ? t.gl : "", t.how ? t.how : "", hwmkb());
}

// The product's path: the window view opened by initgraph, presented by
// its own present.
timing viewpresents(bool fullscreen, int presents) {
    timing t{};
    int driver = VGA, mode = VGAHI;
    initgraph(&driver, &mode, BGIPATH);
    const view *v = currentview();
    if (!v || strcmp(v->name, "window") != 0 || !created) return t;
    bouncingline first = makefirstline(), second = makesecondline();
    // The view's own pump, as the pacer would, until the window settles.
    auto settleview = [&] {
        for (int i = 0; i < 60; i++) {
            v->pump();
            drawframes(first, second, 64);
            v->present();
            SDL_Delay(5);
        }
        SDL_GetWindowSizeInPixels(created, &t.w, &t.h);
    };
    if (fullscreen) SDL_SetWindowFullscreen(created, SDL_WINDOW_FULLSCREEN_DESKTOP);
    settleview();
    SDL_DisplayMode desktop;
    if (fullscreen && SDL_GetDesktopDisplayMode(0, &desktop) == 0 &&
        (t.w != desktop.w || t.h != desktop.h)) {
        // No window manager to make it fullscreen (bare Xvfb): a borderless
        // window of the whole screen is the same picture to present.
        SDL_SetWindowFullscreen(created, 0);
        SDL_SetWindowBordered(created, SDL_FALSE);
        SDL_SetWindowPosition(created, 0, 0);
        SDL_SetWindowSize(created, desktop.w, desktop.h);
        t.how = "screen-sized window";
        settleview();
    }
    t.scale = fitwindow(t.w, t.h).scale;
    for (int i = 0; i < presents; i++) {
        drawsome(first, second);
        const int64_t t0 = nowns();
        v->present();
        t.ns.push_back(nowns() - t0);
    }
    closegraph();
    return t;
}

using glgetstring = const unsigned char *(*)(unsigned);
constexpr unsigned GLRENDERER = 0x1F01;

// A streaming texture of the screen's colours, scaled by the renderer.
timing texturepresents(const char *driver, bool fullscreen, int presents) {
    timing t{};
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0"); // the software renderer on shared memory
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, driver);
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return t;
    SDL_Rect usable;
    SDL_GetDisplayUsableBounds(0, &usable);
    const int scale = fitscale(usable.w, usable.h);
    Uint32 flags = fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0;
    if (strcmp(driver, "software") != 0) flags |= SDL_WINDOW_OPENGL;
    SDL_Window *window = SDL_CreateWindow("bench", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          SCREENW * scale, SCREENH * scale, flags);
    if (!window) return t;
    SDL_Renderer *renderer = SDL_CreateRenderer(window, -1, 0);
    SDL_RendererInfo info;
    if (!renderer || SDL_GetRendererInfo(renderer, &info) != 0 || strcmp(info.name, driver) != 0) {
        SDL_Quit();
        return t;
    }
    if (strcmp(driver, "software") != 0) {
        auto get = reinterpret_cast<glgetstring>(SDL_GL_GetProcAddress("glGetString"));
        if (get && get(GLRENDERER)) t.gl = strdup(reinterpret_cast<const char *>(get(GLRENDERER)));
    }
    SDL_Texture *texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_STREAMING, SCREENW, SCREENH);
    if (!texture) {
        SDL_Quit();
        return t;
    }
    uint32_t colours[NCOLORS];
    for (int i = 0; i < NCOLORS; i++)
        colours[i] =
            0xff000000u | uint32_t(PALETTE[i].r) << 16 | uint32_t(PALETTE[i].g) << 8 | PALETTE[i].b;
    settle(300);
    SDL_GetRendererOutputSize(renderer, &t.w, &t.h);
    const windowfit fit = fitwindow(t.w, t.h);
    t.scale = fit.scale;
    const SDL_Rect dst = {fit.x, fit.y, SCREENW * fit.scale, SCREENH * fit.scale};
    bouncingline first = makefirstline(), second = makesecondline();
    auto present = [&] {
        void *pixels;
        int pitch;
        if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) return;
        const uint8_t *src = screenpixels();
        for (int y = 0; y < SCREENH; y++) {
            auto *row = reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(pixels) + y * pitch);
            for (int x = 0; x < SCREENW; x++) row[x] = colours[src[y * SCREENW + x]];
        }
        SDL_UnlockTexture(texture);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, &dst);
        SDL_RenderPresent(renderer);
        SDL_PumpEvents();
    };
    for (int i = 0; i < 20; i++) drawsome(first, second), present();
    for (int i = 0; i < presents; i++) {
        drawsome(first, second);
        const int64_t t0 = nowns();
        present();
        t.ns.push_back(nowns() - t0);
    }
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return t;
}

} // namespace

extern "C" {
SDL_Window *__real_SDL_CreateWindow(const char *title, int x, int y, int w, int h, Uint32 flags);
SDL_Window *__wrap_SDL_CreateWindow(const char *title, int x, int y, int w, int h, Uint32 flags) {
    created = __real_SDL_CreateWindow(title, x, y, w, h, flags);
    return created;
}
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: bench_present surface|software|opengl|opengles2 "
                        "window|fullscreen [presents [gap ms]]\n");
        return 2;
    }
    const char *way = argv[1], *place = argv[2];
    const bool fullscreen = strcmp(place, "fullscreen") == 0;
    const int presents = argc > 3 ? std::max(1, atoi(argv[3])) : 200;
    gapns = argc > 4 ? int64_t(atof(argv[4]) * 1e6) : 0;
    timing t = strcmp(way, "surface") == 0 ? viewpresents(fullscreen, presents)
                                           : texturepresents(way, fullscreen, presents);
    report(way, place, t);
    return 0;
}
