// A view shows the screen in memory somewhere and feeds the key queue from
// its own events. initgraph picks the first of the build's views that opens
// (parts.h); the pacer decides when to pump and present. Adding a view
// touches no demo code: a folder under platform/ that defines its record,
// the folder's name in DRAXUM_PARTS (platform/CMakeLists.txt) and the
// record in the list of the build's base folder (its parts.cpp).
#pragma once

#include <cstdint>

struct view {
    const char *name;
    // Try to open; false when this view cannot be shown here (no display).
    bool (*open)();
    // Take all pending events: keys into the key queue, resizes, close requests.
    void (*pump)();
    // Show the screen as it is now.
    void (*present)();
    // A descriptor that becomes readable when events arrive, or -1 to be
    // pumped on a timer instead.
    int (*eventfd)();
    // Nanoseconds between presents (one display refresh).
    int64_t (*refreshns)();
    // Close and release everything. Also called on the normal exit path.
    void (*close)();
};

// initgraph, and the text console before main: the first of the build's
// views (parts.h) that opens, of those the command line allows; null when
// none does.
const view *openview();

// getch, before it waits for a key while nothing is shown: the build's
// PREPAREVIEW once (parts.h), so that initgraph's open has less left to do.
void prepareview();

// Why the last openview found none, once on standard error, when a start
// with nobody at a terminal might otherwise end without a word; the failure
// path then says nothing more.
void saynoview();

// The saver's driver (platform/posix/saver.cpp), which shows the screen
// itself: the drawing calls go to the screen in memory, cleared, with no
// view; or, when it cannot have its window, the old library's text for
// drawing without graphics on standard output, "draxum: " and why on
// standard error, and status 255, as for any start that cannot draw.
void drawingonly();
[[noreturn]] void drawingfailed(const char *why);
