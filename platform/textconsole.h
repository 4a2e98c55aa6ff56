// The console in the window. Started with no terminal to talk to (from a
// desktop menu, say), the program shows its banner where the old one did: on
// the 80x25 text screen, drawn into the screen in memory (640x400, centred in
// the 640x480 frame, light grey on black) and shown by the view that then
// goes on to show the picture. Standard output writes on it, the prompt
// waits with a blinking cursor, initgraph takes the screen over, and
// closegraph brings the text back for a moment before the view closes, as
// the old program went back to text mode when it ended.
#pragma once

#include <cstddef>
#include <cstdint>

struct view;

// The cursor's half period: 16 of the text mode's 70 frames a second.
constexpr int64_t CURSORBLINKNS = 16 * 1000000000LL / 70;
// How long closegraph shows the text screen again.
constexpr int64_t TEXTBACKNS = 500 * 1000000LL;

// The program's start, before main: v (open) shows the text screen from now
// on, and initgraph keeps it.
void textconsoleopen(const view *v);

// What standard output writes, once it writes here (posix/textstream.h).
void textconsolewrite(const char *bytes, size_t n);

// getch's wait for a key: pacerwait until a key comes or the deadline
// passes, the cursor blinking meanwhile while the text screen is shown. No
// more than one wake a half period for the blink.
void textconsolewait(int64_t deadline);

// initgraph, keeping the view: the picture takes the screen; the text is kept.
void textconsolehide();

// closegraph: if the program started on the text screen, it is shown again
// and stays TEXTBACKNS (a key or a closed window cuts that short); returns
// whether it did.
bool textconsoleback();

// Tests: all forgotten, as at load.
void textconsolereset();
