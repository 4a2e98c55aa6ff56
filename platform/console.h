// Console and keys. Text goes out through printf (stdout is unbuffered on a
// terminal, fully buffered otherwise). Keys come in as DOS key bytes, from the
// window and the terminal through one queue, in the order they were pressed:
// a character is its code, an extended key is 0 followed by its scan code.
//
// Standard input that is not a terminal gives its bytes as keys as they stand;
// once it ends and no other source is left, getch returns 27 (Esc) instead of
// waiting forever.
#pragma once

// main: the start key, then each key that kbhit announced. Blocks until a key
// byte is there, without echo; returns one byte.
int getch();

// main, once a frame: non-zero when a key byte is waiting. Never blocks and
// consumes nothing.
int kbhit();
