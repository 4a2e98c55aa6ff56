// The Windows build's wait sources. The pacer hands the wait small integers
// as descriptors; here they stand for the two things a Windows program waits
// on: the console's (or standard input's) input, and the window's messages.
#pragma once

#include <windows.h>

constexpr int WININPUT = 0;    // wininputhandle() becomes signalled
constexpr int WINMESSAGES = 1; // a message for the thread's windows arrives

// The console module: the handle that is signalled while input waits to be
// taken, or nullptr when there is none.
HANDLE wininputhandle();

// The console module, for tests: until the reader of a standard input that
// is a stream has read its end (its writer closed) and stopped; and
// everything forgotten, as at load, with in as standard input, once the
// last one's reader has.
void consolereaderdone();
void consolereset(HANDLE in);
