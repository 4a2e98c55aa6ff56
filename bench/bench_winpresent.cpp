// What a present of the Windows window costs, filling the screen or at a
// whole scale: the window opened full screen by the program's own view, the
// demo's frames drawn into the screen and each present timed on its own.
// Prints one line of key=value for make bench.
//
// Usage: bench_winpresent fill|whole FRAMESPERPRESENT PRESENTS
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "model/bouncingline.h"
#include "platform/commandline.h"
#include "platform/screen.h"
#include "platform/view.h"

extern const view windowsview;

namespace {

// Frames drawn before the presents are timed: the pattern a person watches
// after a while, not a nearly empty screen.
constexpr int WARMFRAMES = 3000;
// How long the window may take to become full screen: a hang's guard.
constexpr DWORD HANGMS = 30000;

struct demo {
    bouncingline first, second;
};

void frame(demo &d) {
    for (bouncingline *l : {&d.first, &d.second}) {
        drawline(l->x1, l->y1, l->x2, l->y2, l->color);
        moveline(*l);
    }
    cyclecolor(d.second);
    cyclecolor(d.first);
}

double seconds(const LARGE_INTEGER &a, const LARGE_INTEGER &b, const LARGE_INTEGER &hz) {
    return double(b.QuadPart - a.QuadPart) / double(hz.QuadPart);
}

// Until the window covers the screen, pumping its messages.
bool fullscreenshown() {
    const DWORD began = GetTickCount();
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    while (GetTickCount() - began < HANGMS) {
        windowsview.pump();
        HWND window = FindWindowW(L"DRAXUM", nullptr);
        RECT r;
        if (window && GetClientRect(window, &r) && r.right - r.left == w && r.bottom - r.top == h)
            return true;
        Sleep(10);
    }
    return false;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 4 || (strcmp(argv[1], "fill") != 0 && strcmp(argv[1], "whole") != 0)) {
        fprintf(stderr, "usage: bench_winpresent fill|whole FRAMESPERPRESENT PRESENTS\n");
        return 2;
    }
    const int per = std::max(1, atoi(argv[2])), presents = std::max(10, atoi(argv[3]));
    launchoptions options = launched();
    options.fullscreen = true;
    options.whole = strcmp(argv[1], "whole") == 0;
    setlaunched(options);
    if (!windowsview.open()) {
        fprintf(stderr, "bench_winpresent: no window\n");
        return 1;
    }
    if (!fullscreenshown()) {
        fprintf(stderr, "bench_winpresent: the window never became full screen\n");
        windowsview.close();
        return 1;
    }
    demo d{makefirstline(), makesecondline()};
    clearscreen();
    for (int i = 0; i < WARMFRAMES; i++) frame(d);
    windowsview.present(); // all of it once, as when the window is first shown

    LARGE_INTEGER hz, a, b;
    QueryPerformanceFrequency(&hz);
    std::vector<double> us;
    us.reserve(size_t(presents));
    for (int p = 0; p < presents; p++) {
        for (int i = 0; i < per; i++) frame(d);
        QueryPerformanceCounter(&a);
        windowsview.present();
        QueryPerformanceCounter(&b);
        us.push_back(seconds(a, b, hz) * 1e6);
        windowsview.pump();
    }
    RECT r;
    GetClientRect(FindWindowW(L"DRAXUM", nullptr), &r);
    windowsview.close();
    std::sort(us.begin(), us.end());
    printf("mode=%s w=%ld h=%ld per=%d presents=%d median_us=%.1f p90_us=%.1f max_us=%.1f\n",
           argv[1], r.right - r.left, r.bottom - r.top, per, presents, us[us.size() / 2],
           us[us.size() * 9 / 10], us.back());
    return 0;
}
