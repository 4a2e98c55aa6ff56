#include "platform/windowfit.h"

#include <algorithm>
#include <cstdint>

#include "platform/screen.h"

int fitscale(int w, int h) {
    return std::max(1, std::min(w / SCREENW, h / SCREENH));
}

windowfit fitwindow(int w, int h) {
    return fitwindowat(w, h, fitscale(w, h));
}

windowfit fitwindowat(int w, int h, int scale) {
    windowfit f;
    f.scale = std::clamp(scale, 1, fitscale(w, h));
    f.x = (w - SCREENW * f.scale) / 2;
    f.y = (h - SCREENH * f.scale) / 2;
    // Only a window smaller than one screen crops, and its scale is 1, so the
    // first pixel in view is a whole screen pixel.
    f.left = f.x < 0 ? -f.x : 0;
    f.top = f.y < 0 ? -f.y : 0;
    f.cols = std::min(SCREENW - f.left, w / f.scale);
    f.rows = std::min(SCREENH - f.top, h / f.scale);
    return f;
}

bool shrinkwanted(int w, int h) {
    return w < SCREENW || h < SCREENH;
}

shrinkfit shrinkwindow(int w, int h) {
    shrinkfit f;
    f.unit = std::clamp(std::min(w / 4, h / 3), 1, SCREENW / 4);
    f.w = 4 * f.unit;
    f.h = 3 * f.unit;
    f.x = (w - f.w) / 2;
    f.y = (h - f.h) / 2;
    return f;
}

windowsize opensize(int usablew, int usableh, int framew, int frameh, int probew, int probeh,
                    int most) {
    // Desktop coordinates times the probe's density are pixels, and back.
    if (probew <= 0 || probeh <= 0) probew = SCREENW, probeh = SCREENH;
    int pixelw = int(int64_t(usablew - framew) * probew / SCREENW);
    int pixelh = int(int64_t(usableh - frameh) * probeh / SCREENH);
    int scale = fitscale(pixelw, pixelh);
    if (most > 0) scale = std::min(scale, most);
    return {scale, int(int64_t(SCREENW) * scale * SCREENW / probew),
            int(int64_t(SCREENH) * scale * SCREENH / probeh)};
}
