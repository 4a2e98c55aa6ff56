// Why nothing could be drawn in, or why the window was not what the picture
// went to: the one line on standard error that goes with the old library's
// failure text on standard output. The views tell initgraph what stood in
// their way as they fail to open; these pure calls pick the line from that.
#pragma once

#include <cstddef>

enum windowfault {
    WINDOWFAULT_NONE,       // not tried, or it opened
    WINDOWFAULT_NOMODULE,   // the module is in none of the places looked in
    WINDOWFAULT_NOTREGULAR, // what has the module's name is no regular file
    WINDOWFAULT_UNREADABLE, // the module is there and cannot be read
    WINDOWFAULT_UNLOADABLE, // the module is there and cannot be loaded
    WINDOWFAULT_NOTOPENED,  // the module loaded, and no window opened
};

enum terminalfault {
    TERMINALFAULT_NONE,       // not tried, or it opened
    TERMINALFAULT_NOTOUT,     // standard output is not a terminal
    TERMINALFAULT_CANNOTDRAW, // the terminal has too few colours, or none said
};

constexpr int WINDOWPLACES = 2;

struct windowfacts {
    windowfault fault;
    const char *module;               // the module's file name
    const char *places[WINDOWPLACES]; // NOMODULE: the folders looked in, null when fewer
    const char *path;                 // the file at fault
    const char *kind;                 // NOTREGULAR: what it is instead ("a FIFO")
    const char *reason;               // the system's words, or the window's own; may be null
};

// What a start tried and found. The environment's values are null when unset.
struct startfacts {
    const char *only; // the one view asked for ("window", "terminal"), or null
    windowfacts window;
    terminalfault terminal;
    const char *term;    // TERM
    const char *display; // DISPLAY
    const char *wayland; // WAYLAND_DISPLAY
};

// The line on the window, "draxum: " and all but the line feed, when the
// window's fault is worth a word though another view may draw: it was asked
// for, or a display is named. False, and nothing written, otherwise.
bool windowline(const startfacts &f, char *out, size_t room);

// The line when no view could be opened, as windowline's when that one has
// a word to say; else what stood in the terminal's way; empty when no view
// said anything (a build whose views do not tell).
void failureline(const startfacts &f, char *out, size_t room);

// Told by the views as they fail to open, kept by initgraph (graphics.cpp)
// until a view opens; the strings must last as long.
void notewindowfault(const windowfacts &facts);
void noteterminalfault(terminalfault fault);
