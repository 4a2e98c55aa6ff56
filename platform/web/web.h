// What the web build's files share. The page is the only source of events:
// its keys reach the key queue from the page's own handlers, which run only
// while the program has given the browser its turn, so every wait and every
// stretch of drawing must give that turn back often.
#pragma once

#include <cstdint>

// The page's keys, handed to the pacer as the descriptor to wait on (the
// key source and the view's events are both the page here).
constexpr int PAGEFD = 0;

// A key came from the page: the wait in progress, if any, ends now.
void webwake();

// The view's pump, about once a millisecond while the frame loop runs flat
// out: gives the browser a turn when the loop has gone nearly a browser frame
// without one, so the page keeps drawing and taking keys.
void webturn(int64_t now);

// Modifier bits of a key press, as the page passes them.
enum { WEBCTRL = 1, WEBALT = 2, WEBMETA = 4 };

// The DOS bytes of a key press into out, as the window gives them: the DOM's
// key and code names, and the modifier bits. Returns how many; 0 for the keys
// the page keeps: lone modifiers, dead keys, characters beyond ASCII, Ctrl-C
// (copy, where the window breaks), and shortcuts with Alt or Meta.
int webkeybytes(const char *domkey, const char *domcode, int mods, unsigned char out[2]);
