// The picture through an SDL renderer: a streaming texture of 640x480 drawn
// at a whole scale, nearest neighbour, centred on black. The way where
// neither of the window's own can be had: an X server the X path cannot
// draw on (no true-colour visual, an odd pixel size), a Wayland compositor
// without shared memory, or SDL on some other video driver. All on the main
// thread, as SDL's renderers want.
#pragma once

#include <SDL.h>

// False, with nothing left behind, when no renderer can draw in the window.
bool sdlshowstart(SDL_Window *window);

// At a frame end: the rows changed since the last present uploaded, and the
// picture drawn.
void sdlshowpresent();

// The window was exposed or resized: the picture drawn again as it is.
void sdlshowredraw();

void sdlshowstop();
