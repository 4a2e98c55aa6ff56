// Standard input as a key source, and the terminal's modes. On a terminal:
// raw mode (no echo, no line buffering, Enter as 13, Ctrl-S/Ctrl-Q as keys;
// output processing and Ctrl-C left on) from the first key wait to the end,
// escape sequences decoded to DOS key bytes. Anything else (a pipe, a file):
// each byte is one key byte. The modes found at start are put back on every
// way out: return from main, exit(), and the signals INT, TERM, HUP, QUIT and
// the crash signals (restored, then re-raised).
#pragma once

#include <cstddef>
#include <cstdint>

// getch/kbhit, on first use: raw mode and the exit hooks; from then on no
// write to standard output waits or raises SIGPIPE (what fails is dropped).
// Idempotent.
void terminalstart();

// Read what standard input has (never blocks), decode it, post the keys.
void terminalpump(int64_t now);

// The descriptor to wait on for more input, or -1 once input has ended (and
// while the key queue has no room to read into).
int terminalfd();

// When terminalpump must run again even if no byte arrives (a lone Esc
// waiting out its timeout), in nowns() time; FOREVER when nothing is pending.
int64_t terminaldeadline();

// Standard input has ended (end of file or error); nothing more will come.
bool terminalended();

// Is standard output a terminal.
bool terminalisout();

// Text to write to the terminal on every way out, before the modes go back
// (a view that switched screens sets how to switch back). Must stay valid;
// nullptr for none.
void terminalsetleavetext(const char *text);

// Write all of text to standard output, whatever it is; gives up quietly
// when it fails. Async-signal-safe.
void terminalwrite(const char *text, size_t n);

// Put the terminal back as it was found. Safe to call more than once and
// from a signal handler.
void terminalrestore();

// Restore ends the prompt's line with a line feed, so the shell's prompt
// starts on a fresh line; a caller whose own output already ended the line
// says so here.
void terminalnotelinestart();
