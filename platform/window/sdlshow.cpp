/*
 * Palette indices become ARGB words in R.rows, are uploaded to a streaming texture and are scaled
 * from there onto the window. A present converts and uploads the changed span, then ends in the
 * same redraw that an exposed window gets. Both need a successful sdlshowstart first.
 */
#include "platform/window/sdlshow.h"

#include <cstdint>

#include "platform/screen.h"
#include "platform/windowfit.h"
#include "platform/window/xpixels.h"

namespace {

struct sdlshowstate {
    SDL_Renderer *renderer;
    SDL_Texture *texture;
    uint32_t pixels[NCOLORS];
    uint32_t rows[SCREENH * SCREENW]; // the texture's pixels, converted here
};

sdlshowstate R;

} // namespace

bool sdlshowstart(SDL_Window *window) {
    // The record in place: its rows are a megabyte.
    R.renderer = nullptr;
    R.texture = nullptr;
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
    // The masks match the texture's ARGB8888 layout; the two must change together or the colours
    // come out swapped.
    palettepixels({0xFF0000, 0x00FF00, 0x0000FF, 4, false}, R.pixels);
    // A new texture's contents are undefined, so it is filled with colour 0 before anything can
    // draw it.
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

void sdlshowredraw() {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(R.renderer, &w, &h) != 0) return;
    const windowfit f = fitwindow(w, h);
    const SDL_Rect from = {f.left, f.top, f.cols, f.rows};
    // The part keeps its place within the whole picture: with x 10, left 5 and scale 2, column 5
    // lands at 20.
    const SDL_Rect to = {f.x + f.left * f.scale, f.y + f.top * f.scale, f.cols * f.scale,
                         f.rows * f.scale};
    // Clears the margins too, since the back buffer's contents cannot be relied on after a
    // present.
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
    // The texture goes first, because destroying the renderer frees its textures too and would
    // leave this pointer dangling.
    if (R.texture) SDL_DestroyTexture(R.texture);
    if (R.renderer) SDL_DestroyRenderer(R.renderer);
    R.texture = nullptr;
    R.renderer = nullptr;
}
