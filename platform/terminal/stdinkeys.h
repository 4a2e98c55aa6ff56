// Standard input as a key source. On a terminal (in the session's raw mode),
// escape sequences are decoded to DOS key bytes (termkeys.h) and posted as
// typed keys, all the terminal has at each pump; anything else (a pipe, a
// file) gives each byte as one streamed key, read only as the key queue has
// room (keyqueue.h). Once it ends (end of file, a hung-up terminal, an error)
// nothing more comes.
#pragma once

#include <cstdint>

#include "platform/keysource.h"

// The record the build lists (parts.h), over the functions below.
extern const keysource stdinkeys;

// getch/kbhit, at the first key wait: the terminal session and its raw mode.
// Idempotent.
void stdinstart();

// Read what standard input has (never blocks), decode it, post the keys.
void stdinpump(int64_t now);

// The descriptor to wait on for more input, or -1 once input has ended (and,
// for a stream, while the key queue has no room to read into).
int stdinfd();

// When stdinpump must run again even if no byte arrives (a lone Esc waiting
// out its timeout), in nowns() time; FOREVER when nothing is pending.
int64_t stdindeadline();

// Standard input has ended; nothing more will come.
bool stdinended();

// Tests: everything forgotten, as at load, with fd as standard input (the
// session has its own reset).
void stdinreset(int fd);

// The controlling terminal as a key source of its own, for when standard
// input is a pipe or a file: while a view is up (after the start key), the
// terminal (/dev/tty) is in raw mode too and its keys are read, decoded and
// posted as typed keys, so Esc still ends the demo after the pipe has ended,
// and nothing typed echoes onto the picture. Before the start key nothing
// changes: a pipe at its end then still reads as Esc.
extern const keysource ttykeys;

// Its pump opens the terminal once a view shows and standard input is no
// terminal, and closes it (modes back) once none does.
void ttypump(int64_t now);
int ttyfd();
int64_t ttydeadline();
// Nothing more will come from it: no terminal is open for keys (or it ended).
bool ttyended();

// Tests: the terminal closed, its modes back, and everything forgotten.
void ttyreset();
