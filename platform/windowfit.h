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

// Filling the window, the default way: the picture at the largest 4:3 area
// that fits, centred on black. To stay sharp it is scaled up by whole numbers
// to the smallest multiple that covers the area (nearest), then smoothed down
// to it (bilinear), so only window pixels on a screen pixel's block edge
// blend. At a whole multiple (exact) nothing is smoothed and it is the same
// picture as fitwindow's. Smaller than the screen, up is 1 and it is smoothed
// down from the screen itself.
struct fillfit {
    int x, y; // the area's corner in the window
    int w, h; // the area: 4:3, the window's full width or height
    int up;   // the whole scale up: the smallest with SCREENW * up >= w
    bool exact;
};

fillfit fillwindow(int w, int h);

// Whether a w x h window is shown filled (through the sharp filter) rather
// than at a whole scale: unless whole scales are asked for, or the fill is a
// whole multiple (the same picture, with nothing to smooth). A window smaller
// than the screen either way is filled whatever was asked: no whole scale
// shows all of it.
bool fillwanted(int w, int h, bool whole);

// One output pixel's two neighbours along an axis, in screen pixels, and the
// second one's weight in 256ths (0 inside a block: the colour is exact).
struct sharptap {
    int16_t a, b;
    uint16_t weight;
};

// The taps for n output pixels across a screen axis of size pixels (SCREENW
// or SCREENH) scaled up by up: the bilinear sample of output pixel i is at
// (i + 0.5) * size * up / n - 0.5 in the scaled-up picture, pixel centres
// aligned as a compositor's bilinear filter aligns them.
void sharptaps(int size, int up, int n, sharptap *taps);

// One output row of the filled picture: the screen rows the row's tap names,
// across w output pixels by the column taps, as 0x00RRGGBB in out.
void sharprow(const uint8_t *screen, sharptap row, const sharptap *cols, int w, uint32_t *out);

// The output rows (or columns) of a fill n pixels across, at up, whose
// taps reach any of screen rows first..last-1: *from..*to-1, one more each
// side than sharptaps' arithmetic needs, for a server's fixed-point
// rounding. Empty (*from == *to) when first >= last.
void filloutrange(int first, int last, int size, int up, int n, int *from, int *to);

// The output pixels along an axis (n of them, by their taps) that read any of
// the screen pixels first..last: from..to. False when none do.
bool tapspan(const sharptap *taps, int n, int first, int last, int &from, int &to);

// The filled picture kept up to date on the CPU. out holds w x h pixels, row
// by row, as sharprow writes them, showing the screen was; now is the screen
// as it is. Changes are found in groups of FILLGROUP screen columns, and each
// output row is rewritten only across the columns that read a changed group
// of one of its two screen rows; was null rewrites everything. spans, when
// not null, gets each output row's columns rewritten, from..to (to < from
// for none); the box of all of them is x, y, w, h. False when nothing was.
constexpr int FILLGROUP = 10;
constexpr int FILLGROUPS = SCREENW / FILLGROUP;

struct fillbox {
    int x, y, w, h;
};

struct fillspan {
    int16_t from, to;
};

bool sharpupdate(const uint8_t *now, const uint8_t *was, const sharptap *rows, int h,
                 const sharptap *cols, int w, uint32_t *out, fillbox &box, fillspan *spans);
