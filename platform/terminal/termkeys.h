// A terminal's key bytes as DOS key bytes: escape sequences for cursor and
// function keys become 0 and a scan code, the same bytes the window gives;
// Backspace (127) becomes 8; other bytes stay as they are. Terminal replies
// (focus events, cursor reports, paste markers, string sequences) are not
// keys and are swallowed whole.
//
// Pure: no I/O and no clock. The caller passes the time of each byte, and
// asks when to come back (termdeadline) so a lone Esc is told from the start
// of a sequence: Esc followed by nothing for TERMESCNS is the Esc key.
//
// Bounds, for whoever sizes a buffer or a queue:
// - one termfeed gives at most TERMFEEDMAX bytes, one termtimeout at most
//   TERMHELDMAX;
// - over any run, bytes out never exceed bytes in, and a pending sequence
//   can still give at most TERMHELDMAX bytes; so feeding k bytes gives at
//   most k + TERMHELDMAX;
// - a sequence holds no buffer, only counters, and gives up after
//   TERMSEQMAX bytes (TERMSTRINGMAX for string sequences).
#pragma once

#include <cstdint>

#include "platform/clock.h"

// How long an Esc waits for the rest of its sequence. Terminals send a
// sequence in one write; a person cannot type the next key this fast.
constexpr int64_t TERMESCNS = 25 * NS_PER_MS;

constexpr int TERMFEEDMAX = 3; // a timed-out "Esc [" and the next byte
constexpr int TERMHELDMAX = 2; // a pending "Esc [" comes out as 27 '['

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
// it. A lone Esc gives 27; Esc and one more byte give both ("Esc [" typed
// fast); a longer broken sequence gives nothing. Returns how many bytes.
int termtimeout(termdecoder &dec, int64_t now, unsigned char out[TERMHELDMAX]);

// When termtimeout must run if no byte comes (same time base as now);
// FOREVER when nothing is pending.
int64_t termdeadline(const termdecoder &dec);
