// The saver: the demo's frames alone, in a window someone else made
// (draxum --root, --window-id), for xscreensaver, the MATE saver and screen
// lockers.
#pragma once

#include "platform/commandline.h"

// Runs until a signal or the window's end; returns only the status to end
// with (0, the window gone). A start that cannot draw does not return.
int saverrun(const launchoptions &options);
