// A terminal's key bytes as DOS key bytes: escape sequences for cursor and
// function keys become 0 and a scan code, the same bytes the window gives;
// Backspace (127) becomes 8, a 0 byte (Ctrl-@) 0 and 3; other bytes stay as
// they are. Terminal replies (focus events, cursor reports, paste markers,
// string sequences) are not keys and are swallowed whole.
//
// Alt: a terminal sends Alt and a key as Esc and the key. So Esc followed by
// a byte that starts no sequence, within TERMESCNS, is that key with Alt, as
// the window gives it (altkeybytes, keymap.h): 0 and its Alt code, or the
// key alone where it has none; never Esc and then the key. A lone Esc stays
// Esc, and Esc Esc is Esc and a new Esc.
//
// Pure: no I/O and no clock. The caller passes the time of each byte, and
// asks when to come back (termdeadline) so a lone Esc is told from the start
// of a sequence: Esc followed by nothing for TERMESCNS is the Esc key.
//
// Bounds, for whoever sizes a buffer:
// - one termfeed gives at most TERMFEEDMAX bytes, one termtimeout at most
//   TERMHELDMAX;
// - no more than one key (two bytes) comes out for each byte in;
// - a sequence holds no buffer, only counters, and gives up after
//   TERMSEQMAX bytes (TERMSTRINGMAX for string sequences).
#pragma once

#include <cstdint>

#include "platform/clock.h"

// How long an Esc waits for the rest of its sequence. Terminals send a
// sequence in one write; a person cannot type the next key this fast.
constexpr int64_t TERMESCNS = 25 * NS_PER_MS;

// Most bytes one termfeed gives: a pending "Esc O" let go as Alt+O (two)
// and the byte after it as a key of two (Ctrl-@).
constexpr int TERMFEEDMAX = 4;
constexpr int TERMHELDMAX = 2; // a pending "Esc O" comes out as Alt+O: 0, 24

// Longest control sequence taken; past it the rest of the sequence is
// swallowed up to its final byte.
constexpr int TERMSEQMAX = 64;
// Longest string sequence (DCS, OSC, APC, PM, SOS) taken; past it the decoder
// gives up on it and takes bytes as keys again.
constexpr int TERMSTRINGMAX = 4096;

enum termstate {
    TERM_GROUND,    // between sequences
    TERM_ESC,       // after Esc
    TERM_CSI,       // after Esc [
    TERM_SS3,       // after Esc O
    TERM_LINUX,     // after Esc [ [ (the Linux console's F1-F5)
    TERM_STRING,    // inside a string sequence, up to ST or BEL
    TERM_STRINGESC, // an Esc inside a string sequence: ST, or the end of it
    TERM_SKIP,      // an overlong control sequence, up to its final byte
};

// Zero-initialised ({}) it is between sequences.
struct termdecoder {
    termstate state;
    int64_t since;       // when the last byte of the pending sequence came
    int length;          // bytes of the pending sequence so far, Esc included
    unsigned char intro; // the byte after Esc: '[', 'O', 'P', ']', ...
    int first;           // first numeric parameter, -1 when none
    int params;          // parameters begun
    bool reply;          // a private marker or intermediate byte: not a key
};

// One byte that came at now: its key bytes into out, returns how many. A
// pending sequence whose time ran out by now is settled first, as termtimeout
// would have. A byte that cannot go on with a sequence ends it as a timeout
// would, and is then taken afresh.
int termfeed(termdecoder &dec, unsigned char byte, int64_t now, unsigned char out[TERMFEEDMAX]);

// No byte came until now: once the pending sequence's time is out, settle
// it. A lone Esc gives 27; Esc and one more byte give that one with Alt
// ("Esc [" or "Esc O" typed fast); a longer broken sequence gives nothing.
// Returns how many bytes.
int termtimeout(termdecoder &dec, int64_t now, unsigned char out[TERMHELDMAX]);

// When termtimeout must run if no byte comes (same time base as now);
// FOREVER when nothing is pending.
int64_t termdeadline(const termdecoder &dec);
