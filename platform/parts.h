// What the platform of this build is made of: its views, in the order
// initgraph tries them, and its key sources, each list ended by a null; and
// the terminal session, if it has one. Each build's base folder lists them
// by hand (posix/parts.cpp, web/parts.cpp, windows/parts.cpp); the build
// compiles the one of the folders it takes, so no code chooses between
// builds.
#pragma once

#include "platform/keysource.h"
#include "platform/view.h"

extern const view *const VIEWS[];
extern const keysource *const KEYSOURCES[];

// While the prompt waits for the start key: what can be done ahead of
// initgraph's open without showing anything (prepareview); null for nothing.
extern void (*const PREPAREVIEW)();

// What the program changed on the terminal goes back through the session on
// every way out; the session sees to most of them itself.
struct session {
    // The window, when the X server has gone: the terminal put back now,
    // before the program's last words.
    void (*restore)();
    // The graphics failure path: the program's own last words ended the
    // prompt's line, so the way out need not.
    void (*notelinestart)();
};

// The terminal's, or null in a build without a terminal (the page).
extern const session *const SESSION;
