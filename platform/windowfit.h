// Where the 640x480 picture sits in the window. Whole-number scales only, so
// every screen pixel stays a sharp square of window pixels.
#pragma once

#include "platform/screen.h"

// The picture in a window: its scale and the window pixel of its top-left
// corner (negative where a window smaller than one screen crops it), and the
// screen pixels in view: cols x rows of them from (left, top).
struct windowfit {
    int scale;
    int x, y;
    int left, top;
    int cols, rows;
};

// The largest whole scale of the screen that fits w x h pixels, at least 1.
int fitscale(int w, int h);

// The picture in a w x h pixel window: at fitscale, centred; cropped
// centred when the window is smaller than the screen.
windowfit fitwindow(int w, int h);

// The same at a given scale, no larger than fitscale (a way of showing it
// that cannot go as large as the window would take).
windowfit fitwindowat(int w, int h, int scale);

// A window smaller than the screen either way (the saver's, say: a
// settings dialog's preview is about 300x200) shows the whole picture shrunk
// instead of cropped: shown is 4 x 3 times its unit, the largest unit that
// fits (at least 1), centred. Window pixel i of it (either axis, from its
// corner) shows screen pixel shrinksample(i, unit), the one under its centre.
struct shrinkfit {
    int unit;
    int x, y; // the shown part's corner in the window
    int w, h; // 4 * unit, 3 * unit
};

bool shrinkwanted(int w, int h);
shrinkfit shrinkwindow(int w, int h);

inline int shrinksample(int i, int unit) {
    return (2 * i + 1) * (SCREENW / 4) / (2 * unit);
}

// The size to open the window at, in the desktop's coordinates, and the
// scale in real pixels that it gives.
struct windowsize {
    int scale;
    int w, h;
};

// The usable desktop (usablew x usableh) less the frame the window manager
// puts around a window (framew x frameh), all in desktop coordinates; a
// 640x480 window measured probew x probeh pixels, which gives the pixel
// density of a high-density screen. most, when above 0, is the largest scale
// wanted (--scale).
windowsize opensize(int usablew, int usableh, int framew, int frameh, int probew, int probeh,
                    int most);
