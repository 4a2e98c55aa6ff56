// The one queue of keys. Every key source (window, terminal, piped input, web
// page) posts here; getch and kbhit take its bytes from here, in order.
//
// It holds KEYQUEUEKEYS keys, as the old keyboard buffer did, so a held key
// or a burst of type-ahead never builds a backlog of more than a second even
// at the slowest speed. A key is one byte, or an extended key's two (0 and
// its scan code); a key is taken whole or not at all, and its two bytes are
// never split by anything posted between them.
//
// Typed keys (the terminal, the window, the page) that find the queue full
// are dropped, as the old buffer dropped them (a held key's repeats too),
// with one exception: a typed Esc is never lost and never waits. The keys
// still waiting when it comes are dropped and it goes next, so the demo ends
// after the frame in which Esc arrives; what those keys would have done (a
// pause for frames never drawn) no longer matters. An extended key whose
// first byte has been read keeps its second, so the pair stays whole.
//
// A typed F12 is not a key at all: it keeps the picture (keep.h), and
// neither of its bytes is queued.
//
// Streamed keys (bytes read from a pipe or a file) are a script that means
// what it says: each byte is one key, in order, Esc among them, and the
// reader takes no more than keyroom() so none is ever dropped.
#pragma once

// The PC BIOS keyboard buffer was a ring of 16 two-byte slots with one
// always left empty (so a full ring could be told from an empty one): it
// held 15 keys. A burst fills this queue at the same count, so the same keys
// are dropped.
constexpr unsigned KEYQUEUEKEYS = 15;

enum keykind {
    KEY_TYPED,    // pressed by a person; dropped when full; Esc goes first
    KEY_STREAMED, // read from a pipe or a file; each byte a key, in order
};

// Key sources: post n bytes of keys. Typed bytes are split into keys (a 0 and
// the byte after it are one extended key, any other byte a key alone);
// streamed bytes are one key each.
void postkeys(const unsigned char *bytes, int n, keykind kind);

// getch/kbhit: is a byte waiting; take the oldest (call only when one is).
bool haskey();
unsigned char takekey();

// A view whose user closed it: from now on a waiting key is always Esc, ahead
// of anything queued, so the frame loop ends after the current frame.
void postquit();

// Keys that still fit; a reader of a pipe takes no more bytes than this, so a
// stream of bytes waits in the pipe instead of being dropped.
unsigned keyroom();

// Tests: the queue emptied, as at load.
void keyqueuereset();
