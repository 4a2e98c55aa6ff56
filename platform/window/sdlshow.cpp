#include "platform/window/sdlshow.h"

#include <SDL_opengl.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/screen.h"
#include "platform/window/displayprobe.h"
#include "platform/window/xpixels.h"
#include "platform/windowfit.h"

namespace {

struct sdlshowstate {
    SDL_Renderer *renderer;
    SDL_Texture *texture;
    uint32_t pixels[NCOLORS];
    uint32_t rows[SCREENH * SCREENW]; // the texture's pixels, converted here
    char name[200];
    // Filling (fill, as sdlshowfill says): the picture at a whole upscale
    // (nearest) in a texture the renderer draws into, smoothed down from
    // there; targetup its upscale, -1 where the renderer cannot draw into a
    // texture.
    bool fill;
    SDL_Texture *target;
    int targetup;
};

sdlshowstate R;

struct sdlsurfacestate {
    SDL_Window *window;
    SDL_Surface *surface; // as last drawn into: another (the window resized) is drawn whole
    int w, h;
    pixellayout layout;
    uint32_t pixels[NCOLORS];
    windowfit fit;
    uint8_t seen[SCREENH * SCREENW]; // what the surface shows of each screen pixel
    // Filling (fill, as sdlshowfill says), on the CPU: the sharp filter's
    // taps for the fill, a row of it.
    bool fill, filling;
    fillfit fillarea;
    std::vector<sharptap> rowtaps, coltaps;
    std::vector<uint32_t> rgbrow;
};

sdlsurfacestate F;

} // namespace

bool sdlshowstart(SDL_Window *window) {
    // The record in place: its rows are a megabyte.
    R.renderer = nullptr;
    R.texture = nullptr;
    R.target = nullptr;
    R.targetup = 0;
    // A present never waits for the display's refresh: the pacer paces them.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    R.renderer = SDL_CreateRenderer(window, -1, 0);
    if (!R.renderer) return false;
    R.texture = SDL_CreateTexture(R.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                  SCREENW, SCREENH);
    if (!R.texture || SDL_SetTextureScaleMode(R.texture, SDL_ScaleModeNearest) != 0) {
        sdlshowstop();
        return false;
    }
    palettepixels({0xFF0000, 0x00FF00, 0x0000FF, 4, false}, R.pixels);
    for (uint32_t &p : R.rows) p = R.pixels[0];
    // A renderer that cannot draw one picture is no way to show it.
    SDL_SetRenderDrawColor(R.renderer, 0, 0, 0, 255);
    if (SDL_UpdateTexture(R.texture, nullptr, R.rows, SCREENW * 4) != 0 ||
        SDL_RenderClear(R.renderer) != 0) {
        sdlshowstop();
        return false;
    }
    return true;
}

void sdlshowfill(bool on) {
    R.fill = on;
    F.fill = on;
}

namespace {

// The fill drawn: the texture up to the target at the fill's upscale, then
// smoothed down into the fill's area. Where the renderer cannot draw into a
// texture, smoothed straight from the screen: softer, but the whole picture.
void drawfilled(const fillfit &k) {
    const int up = std::min(k.up, MAXCPUSCALE);
    if (R.targetup != -1 && R.targetup != up) {
        if (R.target) SDL_DestroyTexture(R.target);
        R.target = SDL_CreateTexture(R.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                     SCREENW * up, SCREENH * up);
        if (R.target && SDL_SetTextureScaleMode(R.target, SDL_ScaleModeLinear) != 0) {
            SDL_DestroyTexture(R.target);
            R.target = nullptr;
        }
        R.targetup = R.target ? up : -1;
    }
    const SDL_Rect to = {k.x, k.y, k.w, k.h};
    if (R.target && SDL_SetRenderTarget(R.renderer, R.target) == 0) {
        SDL_RenderCopy(R.renderer, R.texture, nullptr, nullptr);
        SDL_SetRenderTarget(R.renderer, nullptr);
        SDL_RenderClear(R.renderer);
        SDL_RenderCopy(R.renderer, R.target, nullptr, &to);
    } else {
        SDL_SetTextureScaleMode(R.texture, SDL_ScaleModeLinear);
        SDL_RenderClear(R.renderer);
        SDL_RenderCopy(R.renderer, R.texture, nullptr, &to);
        SDL_SetTextureScaleMode(R.texture, SDL_ScaleModeNearest);
    }
    SDL_RenderPresent(R.renderer);
}

} // namespace

void sdlshowredraw() {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(R.renderer, &w, &h) != 0) return;
    if (const fillfit k = fillwindow(w, h); R.fill && !k.exact) {
        drawfilled(k);
        return;
    }
    const windowfit f = fitwindow(w, h);
    const SDL_Rect from = {f.left, f.top, f.cols, f.rows};
    const SDL_Rect to = {f.x + f.left * f.scale, f.y + f.top * f.scale, f.cols * f.scale,
                         f.rows * f.scale};
    SDL_RenderClear(R.renderer);
    SDL_RenderCopy(R.renderer, R.texture, &from, &to);
    SDL_RenderPresent(R.renderer);
}

void sdlshowpresent() {
    const uint64_t bands = screentakebands();
    if (bands) {
        const int first = __builtin_ctzll(bands) * SCREENBANDROWS;
        // One span covers all the changes: with bands 2 and 5 set it runs from band 2 up to, not
        // including, band 6, and takes 3 and 4 along. Zero bands must not get here, as both bit
        // counts are undefined for it.
        const int last = (64 - __builtin_clzll(bands)) * SCREENBANDROWS;
        const uint8_t *src = screenpixels();
        for (int r = first; r < last; r++)
            scalerow(src + r * SCREENW, SCREENW, 1, R.pixels, 4,
                     reinterpret_cast<uint8_t *>(R.rows + r * SCREENW), 0);
        const SDL_Rect rect = {0, first, SCREENW, last - first};
        // SDL reads from the rectangle's own first pixel, so the source starts at row first, not
        // at the top of R.rows.
        SDL_UpdateTexture(R.texture, &rect, R.rows + first * SCREENW, SCREENW * 4);
    }
    sdlshowredraw();
}

void sdlshowstop() {
    if (R.target) SDL_DestroyTexture(R.target);
    R.target = nullptr;
    R.targetup = 0;
    if (R.texture) SDL_DestroyTexture(R.texture);
    if (R.renderer) SDL_DestroyRenderer(R.renderer);
    R.texture = nullptr;
    R.renderer = nullptr;
}

bool sdlshowsoftware() {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(R.renderer, &info) != 0) return false;
    const char *gl = nullptr;
    if (strncmp(info.name, "opengl", 6) == 0) {
        using getstring = const GLubyte *(APIENTRY *)(GLenum);
        if (auto get = reinterpret_cast<getstring>(SDL_GL_GetProcAddress("glGetString")))
            gl = reinterpret_cast<const char *>(get(GL_RENDERER));
    }
    snprintf(R.name, sizeof R.name, "%s%s%s", info.name, gl ? ", " : "", gl ? gl : "");
    return rasterisesoncpu(info.name, info.flags & SDL_RENDERER_SOFTWARE, gl);
}

const char *sdlshowname() {
    return R.name;
}

bool sdlsurfacestart(SDL_Window *window) {
    F.window = window;
    F.surface = nullptr;
    // The surface itself, not a texture of a renderer made for it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Surface *s = SDL_GetWindowSurface(window);
    if (!s || (s->format->BytesPerPixel != 2 && s->format->BytesPerPixel != 4)) return false;
    F.layout = {s->format->Rmask, s->format->Gmask, s->format->Bmask, s->format->BytesPerPixel,
                false};
    palettepixels(F.layout, F.pixels);
    return true;
}

namespace {

// Filling: the output rows the bands reach, through the sharp filter, and
// those rows shown.
void drawfilledsurface(SDL_Surface *s, uint64_t bands, bool whole) {
    const fillfit &k = F.fillarea;
    if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return;
    auto *base = static_cast<uint8_t *>(s->pixels);
    SDL_Rect rects[64];
    int n = 0, done = 0;
    eachbandrun(bands, [&](int first, int last) {
        int from, to;
        filloutrange(first, last, SCREENH, k.up, k.h, &from, &to);
        from = std::max(from, done);
        if (from >= to) return;
        for (int r = from; r < to; r++) {
            sharprow(screenpixels(), F.rowtaps[size_t(r)], F.coltaps.data(), k.w, F.rgbrow.data());
            packrow(F.rgbrow.data(), k.w, F.layout,
                    base + ptrdiff_t(k.y + r) * s->pitch + ptrdiff_t(k.x) * F.layout.bytes);
        }
        rects[n++] = {k.x, k.y + from, k.w, to - from};
        done = to;
    });
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    if (whole || n == 0)
        SDL_UpdateWindowSurface(F.window);
    else
        SDL_UpdateWindowSurfaceRects(F.window, rects, n);
}

// The screen's changed bands (all of them when whole or on a new surface)
// into the surface, and those rows shown.
void drawsurface(bool whole) {
    SDL_Surface *s = SDL_GetWindowSurface(F.window);
    uint64_t bands = screentakebands();
    if (!s) return;
    if (whole || s != F.surface || s->w != F.w || s->h != F.h) {
        F.surface = s;
        F.w = s->w;
        F.h = s->h;
        F.fit = fitwindowat(s->w, s->h, std::min(fitscale(s->w, s->h), SURFACEMAXSCALE));
        F.fillarea = fillwindow(s->w, s->h);
        F.filling = F.fill && !F.fillarea.exact;
        if (F.filling) {
            const fillfit &k = F.fillarea;
            F.rowtaps.resize(size_t(k.h));
            F.coltaps.resize(size_t(k.w));
            F.rgbrow.resize(size_t(k.w));
            sharptaps(SCREENH, k.up, k.h, F.rowtaps.data());
            sharptaps(SCREENW, k.up, k.w, F.coltaps.data());
        }
        SDL_FillRect(s, nullptr, F.pixels[0]);
        memset(F.seen, UNSEEN, sizeof F.seen);
        bands = ALLBANDS;
        whole = true;
    }
    if (!bands) return;
    if (F.filling) return drawfilledsurface(s, bands, whole);
    const windowfit &f = F.fit;
    const int k = f.scale, bytes = F.layout.bytes;
    if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return;
    auto *base = static_cast<uint8_t *>(s->pixels);
    SDL_Rect rects[64];
    int n = 0;
    const uint8_t *screen = screenpixels();
    eachbandrun(bands, [&](int first, int last) {
        first = std::max(first, f.top);
        last = std::min(last, f.top + f.rows);
        if (first >= last) return;
        for (int r = first; r < last; r++) {
            // The row's screen pixel 0 in the surface, where scalechanges wants it.
            uint8_t *out = base + ptrdiff_t(f.y + r * k) * s->pitch + ptrdiff_t(f.x) * bytes;
            scalechanges(screen + r * SCREENW, F.seen + r * SCREENW, f.left, f.left + f.cols, k,
                         F.pixels, bytes, out, s->pitch);
        }
        rects[n++] = {f.x + f.left * k, f.y + first * k, f.cols * k, (last - first) * k};
    });
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    if (whole || n == 0)
        SDL_UpdateWindowSurface(F.window);
    else
        SDL_UpdateWindowSurfaceRects(F.window, rects, n);
}

} // namespace

void sdlsurfacepresent() {
    drawsurface(false);
}

void sdlsurfaceredraw() {
    drawsurface(true);
}

void sdlsurfacestop() {
    F.window = nullptr;
    F.surface = nullptr; // the window's, freed with it
}
