#include "platform/windowfit.h"

#include <algorithm>
#include <cstdint>

#include "platform/screen.h"

int fitscale(int w, int h) {
    return std::max(1, std::min(w / SCREENW, h / SCREENH));
}

windowfit fitwindow(int w, int h) {
    int scale = fitscale(w, h);
    return {scale, (w - SCREENW * scale) / 2, (h - SCREENH * scale) / 2};
}

windowsize opensize(int usablew, int usableh, int framew, int frameh, int probew, int probeh) {
    // Desktop coordinates times the probe's density are pixels, and back.
    if (probew <= 0 || probeh <= 0) probew = SCREENW, probeh = SCREENH;
    int pixelw = int(int64_t(usablew - framew) * probew / SCREENW);
    int pixelh = int(int64_t(usableh - frameh) * probeh / SCREENH);
    int scale = fitscale(pixelw, pixelh);
    return {scale, int(int64_t(SCREENW) * scale * SCREENW / probew),
            int(int64_t(SCREENH) * scale * SCREENH / probeh)};
}
