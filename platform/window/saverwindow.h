// The saver's way to its window: the window module's X path (xshow.h) on a
// window someone else made, as the saver's driver (platform/posix/saver.cpp)
// takes it from the module. The program holds no Xlib of its own.
#pragma once

#include <cstddef>

enum { SAVER_SHOWN, SAVER_GONE, SAVER_FAILED };

struct saverwindow {
    // The screen to be shown in window (0: the root window) on $DISPLAY; the
    // window is only drawn in, never changed. False, with why in a few
    // words, when it cannot be.
    bool (*open)(unsigned long window, char *why, size_t room);
    // At a frame end: the screen as it stands, to be shown.
    void (*show)();
    // Whether the picture is still shown: SAVER_SHOWN; SAVER_GONE when the
    // window was destroyed (by its owner, as a saver ends its hack); else
    // SAVER_FAILED, with *why saying what failed.
    int (*ended)(const char **why);
    // Everything let go (or left for the process's end, should the server
    // not answer); the window as it was given, with the last picture.
    void (*close)();
};
