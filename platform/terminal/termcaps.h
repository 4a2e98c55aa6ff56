// What a terminal can show the picture with, decided from what the
// environment says of it: 24-bit colour, else 256 colours, else the 16 ANSI
// colours; UTF-8 upper half blocks (two colours a cell), else cells of one
// background colour (half the vertical resolution). A terminal that can do
// none of these (TERM unset or dumb, or no colour at all) cannot show it, and
// the terminal view does not open.
//
// Pure: the view gathers the facts (the environment, the terminfo entry's
// bytes, the locale's codeset) and this decides.
#pragma once

#include <cstddef>
#include <cstdint>

enum termcolours {
    TERMCOLOURS_NONE,  // the terminal cannot show the picture
    TERMCOLOURS_16,    // SGR 30-37, 90-97 and 40-47, 100-107
    TERMCOLOURS_256,   // SGR 38;5;n and 48;5;n
    TERMCOLOURS_24BIT, // SGR 38;2;r;g;b and 48;2;r;g;b
};

// What a compiled terminfo entry says about colour.
struct terminfofacts {
    bool found;  // an entry was read
    int colours; // max_colors; -1 when it gives none
    bool rgb;    // the RGB or Tc extension: 24-bit colour
};

// Everything the decision looks at.
struct termenv {
    const char *term;      // TERM; null when unset
    const char *colorterm; // COLORTERM; null when unset
    terminfofacts terminfo;
    bool utf8; // the locale's codeset (nl_langinfo(CODESET)) is UTF-8
};

struct termcaps {
    termcolours colours;
    bool halfblocks; // UTF-8 upper half blocks; else a cell of one colour
};

// The decision, in this order: no TERM, or "dumb", cannot show it;
// COLORTERM "truecolor" or "24bit", or terminfo's RGB or Tc, is 24-bit; then
// terminfo's max_colors, 256 or more being 256 colours, 8 or more the 16 ANSI
// colours, fewer none; with no terminfo entry, a name with "256color" in it
// gets 256 colours and one of the families that have colour the 16 ANSI
// colours, any other none. Half blocks only with a UTF-8 codeset.
termcaps termcapsfor(const termenv &env);

// The facts of a compiled terminfo entry (the legacy format, or the one with
// 32-bit numbers; its extended capabilities too): found false for bytes that
// are no such entry.
terminfofacts terminfofrom(const uint8_t *data, size_t n);

// Where the entry for term is looked for below each terminfo directory: its
// first letter's directory, then (as on some systems) that letter in hex.
// Writes both paths into the buffers (each of size bytes); false for a name
// that is empty or could climb out of the directory.
bool terminfopaths(const char *dir, const char *term, char *first, char *second, size_t size);
