// Files read by name from places anyone may write to (the window module, a
// terminfo entry): opened only when they are regular files, and never with
// an open that can wait (a FIFO with no writer holds a plain open for good,
// a device may do anything when opened).
#pragma once

// path opened for reading when it is a regular file: the descriptor, or -1.
// Then *kind says what is there instead ("a FIFO", "a directory"), or is
// null when nothing is or it cannot be opened, errno telling why.
int openregular(const char *path, const char **kind);
