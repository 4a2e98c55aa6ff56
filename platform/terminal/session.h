// The terminal session: the terminal's modes, the screen a view puts on it,
// job control, and putting back what the program changed on every way out.
//
// On a terminal, from the first key wait to the end: raw mode (no echo, no
// line buffering, Enter as 13, Ctrl-S/Ctrl-Q as keys; output processing and
// Ctrl-C left on). The program changes the terminal only while it is in the
// foreground, and puts back only what it changed and still owns: a program
// started or put in the background never writes its modes over the shell's,
// and never draws there.
//
// Every way out puts the terminal back: return from main, exit(), and every
// signal whose default action ends the program (the screen left and the modes
// put back, then the signal takes its course, so the exit status still tells
// it); a signal ignored or handled already when the hooks go in is left so. A stop (Ctrl-Z) leaves the screen and puts the modes back first; a
// continue in the foreground takes raw mode and the screen again, and the
// view draws it all anew. SIGTTIN and SIGTTOU never stop the program.
//
// The last words (the screen left, the prompt's line ended) go out on a
// descriptor that never waits, and within LASTWORDSNS: a terminal that
// stopped reading (a stalled link, a pty nobody reads) never holds up an exit,
// and no signal is held off while a write waits.
//
// Standard input as a key source is stdinkeys.h; this is what it, the
// terminal view and the rest of the platform (through SESSION, parts.h)
// share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/clock.h"

constexpr int64_t LASTWORDSNS = 200 * NS_PER_MS;

// The key source's start, at the first key wait: the signal hooks; from then
// on no write to standard output waits or raises SIGPIPE (what fails is
// dropped), and the prompt's line counts as open. Idempotent.
void terminalstart();

// The key source's start, after terminalstart: raw mode on standard input if
// it is a terminal, now if the program is in the foreground, else once it is.
// Returns whether it is one (its modes could be read); anything else is a
// plain stream of bytes. Once; later calls return the first answer.
bool terminalmakeraw();

// The tty key source, when standard input is no terminal: the controlling
// terminal opened for keys and made the one whose modes the session keeps,
// raw as standard input would be (now in the foreground, else once there).
// Returns its descriptor, or -1 when there is none.
int terminalkeysopen();

// And closed again, its modes put back first.
void terminalkeysclose();

// Is standard output a terminal.
bool terminalisout();

// The terminal view: how to switch to its screen and back (texts that must
// stay valid). The screen goes on now if the program is in the foreground,
// and on again each time it comes back there; it goes off at a stop and on
// every way out. Null, null: off now, for good.
void terminalsetscreen(const char *enter, const char *leave);

// Whether the view may draw: its screen is on the terminal and the program in
// the foreground.
bool terminalscreenshown();

// The view, around each write of an update: whether it may draw now
// (terminalscreenshown), and if it may, a stop held off until the write is
// done, so one never lands between the look and the write. Every begin that
// says yes is followed by an end.
bool terminaldrawbegin();
void terminaldrawend();

// Counts the times the screen went on: a view that finds a count other than
// the one it drew for draws the whole picture again, dropping any update it
// had not finished sending.
unsigned terminalscreenepoch();

// The key source's and the view's pumps, first thing: what a continue left
// to do (raw mode and the screen again, if in the foreground). Cheap when
// there is nothing.
void terminalcheck();

// Whether the program is in the foreground of its terminal, as of the last
// look (start, and each continue). A key source on the terminal reads
// nothing while it is not: a read there would stop it or fail.
bool terminalforeground();

// The same, looked at again now (a read that failed as one in the background
// does), and remembered.
bool terminalforegroundnow();

// Signal handlers (a continue, a resize): wake the wait in progress, or the
// next one, so the pumps see to what the signal left at once. Async-signal-
// safe.
void terminalwake();

// What a wait sleeps on to be woken so: readable once a handler has woken it
// (the key sources' pump drains it). The terminal view's event descriptor.
int terminalwakefd();

// Write text to the terminal (standard output when it is no terminal),
// dropping what it will not take within LASTWORDSNS; gives up quietly when it
// fails. Async-signal-safe.
void terminalwrite(const char *text, size_t n);

// Put the terminal back as it was found, as far as the program changed it and
// still owns it. Safe to call more than once and from a signal handler, even
// one that interrupts another call of it.
void terminalrestore();

// Restore ends the prompt's line with a line feed, so the shell's prompt
// starts on a fresh line; a caller whose own output already ended the line
// says so here.
void terminalnotelinestart();

// Tests: the signal handlers put back as they were before the session
// hooked in, and everything else forgotten, as at load, with infd and outfd
// as standard input and output. Modes are left as they are: restore first.
void terminalreset(int infd, int outfd);
