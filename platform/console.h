// Console and keys. What it promises: text goes out through printf, at once
// on a terminal (stdout unbuffered) and fully buffered otherwise. Keys come in
// as DOS key bytes, from the view and the key sources through one queue, in
// the order they were pressed: a character is its code, an extended key is 0
// followed by its scan code. getch takes one byte per call and kbhit never
// blocks; neither echoes. The terminal is left as it was found on every way
// out.
//
// Standard input that is not a terminal gives its bytes as keys as they stand;
// once it ends and no other source is left, getch returns 27 (Esc) instead of
// waiting forever.
//
// C linkage, as the old library's calls had: a tool can wrap them at link
// time by their plain names (bench_frameloop counts frames at kbhit).
#pragma once

extern "C" {

// main: the start key, then each key that kbhit announced. Blocks until a key
// byte is there, without echo; returns one byte.
int getch();

// main, once a frame: non-zero when a key byte is waiting. Never blocks and
// consumes nothing.
int kbhit();
}
