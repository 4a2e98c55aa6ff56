// The program's command line: what it may say and what a run is asked for.
// The demo's main takes no arguments; the platform reads them before main
// (platform/posix/launch.cpp) and keeps the answer here for the parts that
// act on it: initgraph for the view, the window for its size.
#pragma once

#include <cstdint>

// What a run was asked for. All zero, as with no arguments: each view in
// turn, the window at the largest scale that fits, the demo's own pace.
struct launchoptions {
    const char *view; // the only view to try ("window", "terminal"), or null
    bool fullscreen;  // the window opens full screen
    bool whole;       // --whole: whole-number scales only, not filling the window
    int scale;        // the window opens at this whole scale of 640x480; 0: the largest that fits
    char speedkey;    // --speed: the digit key whose pause the frames start at; 0 for none
    uint16_t startpause; // that pause in ms, set by the program's start from the speed keys
    // The saver (--root, --window-id): no banner, no keys, the frames in a
    // window it is given.
    bool saver;
    unsigned long windowid; // --window-id; 0: XSCREENSAVER_WINDOW, else the root window
    int cycle;              // seconds before it clears and starts again; 0 never
};

// The saver's pace and cycle when not given: the speed key 7's pause (34 ms,
// about 29 frames a second: a calm pace that keeps its CPU near 1% of a core,
// where the key 5's 50 frames a second cost 2-2.5%), and three minutes: the
// trails cover the screen after about 3000 frames, and by 5000 the pattern is
// dense enough to start afresh.
constexpr char SAVERSPEEDKEY = '7';
constexpr int SAVERCYCLE = 180;
constexpr int MAXCYCLE = 86400;

// A window id as given on a command line or in XSCREENSAVER_WINDOW: hex
// with 0x or 0X, else decimal; digits only, above 0, within 32 bits (an X
// id has 29). 0 when it is not one.
unsigned long windowidof(const char *text);

constexpr int WINDOWMAXSCALE = 16;

enum commandkind { COMMAND_RUN, COMMAND_HELP, COMMAND_VERSION, COMMAND_BAD };

struct commandline {
    commandkind kind;
    launchoptions options; // COMMAND_RUN
    char problem[256];     // COMMAND_BAD: what is wrong, naming the argument; one line
};

// argv[1..argc-1], read in order: the first --help, --version or fault
// decides; otherwise what the options ask for.
commandline readcommandline(int argc, const char *const *argv);

// --help's text: usage, options, keys and exit statuses, one screen. The
// build that draws only in a window has its own, around the same lines for
// the window's options and the keys.
extern const char COMMANDHELP[];

#define HELPWINDOWOPTIONS                                                                          \
    "  --fullscreen  the window opens full screen\n"                                               \
    "  --scale N     the window opens at N times 640x480, 1 to 16; when that\n"                    \
    "                does not fit the desktop, at the largest scale that does\n"                   \
    "  --whole       whole-number scales only, on black, not filling the window\n"                 \
    "  --help, --version  this text; the version\n"
#define HELPKEYS                                                                                   \
    "Keys: any key starts it; 1 to 9 and 0 set the pause between frames (1\n"                      \
    "fastest, 0 slowest); Esc ends it; Alt+Enter in the window: full screen,\n"                    \
    "Alt+W whole scales; F12 saves the picture as a PNG; Ctrl-C interrupts it.\n"

// The program's start, for anything but a run: the build's help text or the
// version on standard output, a fault in one line on standard error. Returns
// the status to end with; -1 for COMMAND_RUN, which it leaves to the caller.
int answercommandline(const commandline &c, const char *version, const char *help);

// The options of this run: set once, before main; as with no arguments
// until then (the page, the tests).
const launchoptions &launched();
void setlaunched(const launchoptions &options);
