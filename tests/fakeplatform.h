// A scripted stand-in for the platform, linked in its place under the demo's
// main: it records every call in order and hands out keys on a script.
#pragma once

#include <string>
#include <vector>

struct scriptedkey {
    int frame; // first frame whose key poll sees it; -1: already there at the start
    unsigned char byte;
};

struct fakescript {
    std::vector<scriptedkey> keys;
    bool graphicsfail = false; // initgraph stores a negative code
};

// Thrown by the stand-in where the real platform would end the process.
struct fakeexit {
    int status;
};

// Run the demo's main against the script; returns the call log, one entry per
// call ("delay 0", "setcolor 1", "line 10 10 10 10", "kbhit 1", "getch 27",
// ...), with whatever main printed as "print <text>" entries.
std::vector<std::string> rundemo(const fakescript &script, int *status = nullptr);
