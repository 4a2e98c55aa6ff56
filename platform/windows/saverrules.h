// The screen saver's decisions, apart from Windows: what its command line
// asks for, the settings and their bounds, and when a mouse move ends it.
// Plain code, so its tests run natively as well as under wine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/commandline.h"
#include "platform/windowfit.h"

// How Windows runs a screen saver: /s full screen, /p HWND in that window
// (the settings' little monitor), /c or nothing at all the settings, over
// the window /c:HWND names when there is one.
enum scrmode { SCR_SHOW, SCR_PREVIEW, SCR_SETTINGS, SCR_BAD };

struct scrcommand {
    scrmode mode;
    unsigned long window; // SCR_PREVIEW's window, SCR_SETTINGS' owner (0 none)
    char problem[256];    // SCR_BAD: what is wrong, naming the argument; one line
};

// argv[1..argc-1]: "/s", "/p HWND", "/c", each as "-x" too, in either case,
// the HWND after a space or a colon; decimal, as Windows gives it, or hex
// after 0x.
scrcommand scrreadcommandline(int argc, const char *const *argv);

// What the user chose in the settings: the speed key whose pause the frames
// take, and the seconds before the picture starts afresh (0 never).
struct scrsettings {
    char speedkey;
    int cycle;
};

constexpr scrsettings SCRDEFAULTS{SAVERSPEEDKEY, SAVERCYCLE};

// The settings as kept (the digit 0-9 and the seconds), each missing or out
// of bounds read as its default: a kept value is never trusted to be sane.
scrsettings scrsettingskept(bool hasspeed, unsigned long speed, bool hascycle, unsigned long cycle);

// The settings as typed into the dialog: a single digit, and a whole number
// of seconds 0 to MAXCYCLE. False, with why in problem, when either is not.
bool scrsettingstyped(const char *speed, const char *cycle, scrsettings &out, char *problem,
                      size_t room);

// A mouse move ends the saver only beyond a few pixels from where the
// pointer was first seen: Windows sends a move when the window appears and
// for the slightest jolt of the desk.
constexpr int SCRMOVESLACK = 4;

struct scrpointer {
    bool seen;
    int x, y;
};

// The pointer now at x, y: whether that ends it. The first call only notes
// where it is.
bool scrmoveends(scrpointer &p, int x, int y);

// The preview in a window smaller than the screen: the picture shrunk to
// k.w x k.h (shrinkwindow), pitch bytes a row in out, each pixel the screen
// pixel under its centre. Only the shrunk rows whose screen row is in
// [top, bottom) are made again (a frame's changed bands); first and last
// are the range of them, false when there is none.
bool scrshrinkrows(const uint8_t *screen, const shrinkfit &k, int top, int bottom, uint8_t *out,
                   int pitch, int &first, int &last);
