/*
 * Draws the icon's character table into a temporary surface and hands that to SDL.
 */
#include "platform/window/windowicon.h"

#include "platform/screen.h"
#include "platform/window/icontable.h"

void windowseticon(SDL_Window *window) {
    SDL_Surface *icon =
        SDL_CreateRGBSurfaceWithFormat(0, ICONSIZE, ICONSIZE, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!icon) return; // the generic icon, then
    for (int y = 0; y < ICONSIZE; ++y) {
        auto *row = reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(icon->pixels) +
                                                 ptrdiff_t(y) * icon->pitch);
        for (int x = 0; x < ICONSIZE; ++x) {
            const char digit = ICONROWS[y][x];
            // '7' picks palette entry 7, 'a' entry 10, 'c' entry 12.
            const rgb c = PALETTE[digit <= '9' ? digit - '0' : digit - 'a' + 10];
            row[x] = 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
        }
    }
    SDL_SetWindowIcon(window, icon);
    // SDL has made its own copy by now, so the surface can go.
    SDL_FreeSurface(icon);
}
