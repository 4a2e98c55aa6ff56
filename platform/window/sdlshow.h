// The picture through an SDL renderer: a streaming texture of 640x480 drawn
// at a whole scale, nearest neighbour, centred on black, or filling the
// window: up by whole numbers into a texture, then smoothed down. The way where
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

// Both ways fill the window (windowfit.h's fillwindow) when on, as by
// default, else show whole scales only; a redraw shows the change.
void sdlshowfill(bool on);

// Whether the renderer sdlshowstart made rasterises on the CPU: SDL's own
// software renderer, or OpenGL on a software rasteriser.
bool sdlshowsoftware();
// Its name, as SDL and the GL driver give it ("opengl, llvmpipe ...").
const char *sdlshowname();

// The other way, where a renderer would rasterise on the CPU anyway: the
// screen scaled on the CPU (only the pixels that changed) straight into
// SDL's window surface, which on X goes up by shared memory, no GL at all.
// False, with nothing left behind, when the window has no surface of 2 or 4
// bytes a pixel. Its picture is at most SURFACEMAXSCALE: the surface is the
// window's size in our memory and again in the server's, 79 MB each at 8x.
bool sdlsurfacestart(SDL_Window *window);
constexpr int SURFACEMAXSCALE = 3;
void sdlsurfacepresent();
void sdlsurfaceredraw();
void sdlsurfacestop();
