// The one queue of DOS key bytes. Every key source (window, terminal, piped
// input, web page) posts here; getch and kbhit take from here, in order.
#pragma once

// Backends: append one key byte. A full queue drops the byte.
void postkey(unsigned char byte);

// getch/kbhit: is a byte waiting; take the oldest (call only when one is).
bool haskey();
unsigned char takekey();

// A view whose user closed it: from now on a waiting key is always Esc, ahead
// of anything queued, so the frame loop ends after the current frame.
void postquit();

// Free places in the queue; readers of a pipe take no more than this, so a
// stream of bytes waits in the pipe instead of being dropped.
unsigned keyroom();
