// The terminal session: the terminal's modes, and putting back what the
// program changed on it on every way out. On a terminal, from the first key
// wait to the end: raw mode (no echo, no line buffering, Enter as 13,
// Ctrl-S/Ctrl-Q as keys; output processing and Ctrl-C left on). The modes
// found are put back, after the leave text a view set, on every way out:
// return from main, exit(), and the signals INT, TERM, HUP, QUIT and the
// crash signals (restored, then re-raised).
//
// Standard input as a key source is stdinkeys.h; this is what it, the
// terminal view and the rest of the platform (through SESSION, parts.h)
// share.
#pragma once

#include <cstddef>

// The key source's start, at the first key wait: the exit hooks; from then
// on no write to standard output waits or raises SIGPIPE (what fails is
// dropped), and the prompt's line counts as open. Idempotent.
void terminalstart();

// The key source's start, after terminalstart: raw mode on standard input if
// it is a terminal. Returns whether it is one (its modes could be read);
// anything else is a plain stream of bytes. Once; later calls return the
// first answer.
bool terminalmakeraw();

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

// Tests: the signal handlers put back as they were before the session
// hooked in, and everything else forgotten, as at load, with infd and outfd
// as standard input and output. Modes are left as they are: restore first.
void terminalreset(int infd, int outfd);
