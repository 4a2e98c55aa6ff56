// The program's icon on its window (icontable.h, drawn by tools/makeicon),
// so that the window manager shows ours, not its generic one.
#pragma once

#include <SDL.h>

void windowseticon(SDL_Window *window);
