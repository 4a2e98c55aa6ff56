// The one blocking call of the platform: sleep until one of the descriptors
// is readable or the timeout runs out. Each build has its own, in the folder
// of the system beneath its views (ppoll in platform/posix, a turn of the
// browser in platform/web, MsgWaitForMultipleObjectsEx in platform/windows).
// Each also says how late its sleeps can wake (MAXMARGIN, pacing.h).
#pragma once

#include <cstdint>

// pacer.cpp: fds may be empty; timeoutns < 0 waits without a time limit.
// False when the timeout ran out with no descriptor readable and no signal
// come; true otherwise, or when it cannot tell.
bool waitinput(const int *fds, int nfds, int64_t timeoutns);
