// The screen on the page's canvas. A present turns the palette indices into
// RGBA bytes; the browser puts them on the canvas in its next frame, so the
// canvas changes at most once a browser frame however often the loop draws.
#include <emscripten.h>

#include "platform/clock.h"
#include "platform/screen.h"
#include "platform/view.h"
#include "platform/web/web.h"

// clang-format off
// The page's canvas (Module.canvas) with a 2D context, or 0 when the browser
// has none to give: then graphics cannot start.
EM_JS(int, webcanvasopen, (), {
    const canvas = Module.canvas;
    let context = null;
    try {
        context = canvas ? canvas.getContext("2d") : null;
    } catch (e) {
        context = null;
    }
    if (!context) return 0;
    const old = Module.webcanvas;
    Module.webcanvas = {context: context, picture: 0, frame: 0, shown: old ? old.shown : 0};
    return 1;
});

// The picture to put on the canvas in the browser's next frame.
EM_JS(void, webcanvasshow, (const uint32_t *rgba, int w, int h), {
    const screen = Module.webcanvas;
    if (!screen) return;
    screen.picture = rgba;
    if (screen.frame) return;
    screen.frame = requestAnimationFrame(() => {
        screen.frame = 0;
        const bytes = new Uint8ClampedArray(HEAPU8.buffer, screen.picture, w * h * 4);
        screen.context.putImageData(new ImageData(bytes, w, h), 0, 0);
        screen.shown++;
    });
});

// Graphics ends: the picture goes, as the old screen went back to text.
EM_JS(void, webcanvasclose, (), {
    const screen = Module.webcanvas;
    if (!screen) return;
    if (screen.frame) cancelAnimationFrame(screen.frame);
    screen.frame = 0;
    const canvas = screen.context.canvas;
    screen.context.fillStyle = "#000";
    screen.context.fillRect(0, 0, canvas.width, canvas.height);
});
// clang-format on

namespace {

constexpr int64_t REFRESHNS = 16666667; // 60 Hz, the browser's usual frame

struct webviewstate {
    uint32_t picture[SCREENH * SCREENW]; // RGBA bytes in memory order, one word a pixel
    uint32_t rgbaof[NCOLORS];            // PALETTE as such words
};

webviewstate V;

bool webopen() {
    if (!webcanvasopen()) return false;
    for (int i = 0; i < NCOLORS; i++)
        V.rgbaof[i] =
            0xff000000u | uint32_t(PALETTE[i].b) << 16 | uint32_t(PALETTE[i].g) << 8 | PALETTE[i].r;
    return true;
}

void webpump() {
    webturn(nowns());
}

void webpresent() {
    const uint8_t *pixels = screenpixels();
    for (int i = 0; i < SCREENW * SCREENH; i++) V.picture[i] = V.rgbaof[pixels[i] & (NCOLORS - 1)];
    webcanvasshow(V.picture, SCREENW, SCREENH);
}

int webeventfd() {
    return PAGEFD;
}

int64_t webrefreshns() {
    return REFRESHNS;
}

void webclose() {
    webcanvasclose();
}

} // namespace

extern const view webview = {"web",      webopen,      webpump, webpresent,
                             webeventfd, webrefreshns, webclose};

// For whoever watches the page run (its tests, a curious visitor's console):
// bumped by every line drawn, so two a frame.
extern "C" EMSCRIPTEN_KEEPALIVE uint32_t webscreenversion() {
    return screenversion();
}
