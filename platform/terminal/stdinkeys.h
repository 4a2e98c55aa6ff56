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
