// The Windows build's one blocking call: MsgWaitForMultipleObjectsEx on the
// input's handle, the window's messages and a waitable timer together. The
// timer is a high-resolution one where Windows has it (Windows 10 1803 on);
// elsewhere the system timer is asked for 1 ms ticks, without which a sleep
// would round up to the next 15.6 ms tick.
#include "platform/wait.h"

#include <windows.h>

#include "platform/pacing.h"
#include "platform/windows/winwait.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

// Windows wakes a timer's waiter later than Linux does: on the system timer's
// 1 ms tick where there is no high-resolution timer, and under wine 0.3 to 1 ms
// late, later for longer sleeps. delay's margin may grow this far.
extern const int64_t MAXMARGIN = 2000000;
// Its wakes spread over hundreds of microseconds, so a margin at their median
// would leave half the pauses that much long: nine in ten wake before it.
extern const int MARGINRANK = LATESAMPLES * 9 / 10;

namespace {

struct waitstate {
    bool started;
    HANDLE timer; // nullptr: none could be made, the wait's own timeout serves
};

waitstate ws;

void start() {
    ws.started = true;
    ws.timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                      TIMER_ALL_ACCESS);
    if (ws.timer) return;
    timeBeginPeriod(1);
    ws.timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
}

// Milliseconds for the wait's own timeout, rounded up: waking early would
// only mean another round.
DWORD timeoutms(int64_t timeoutns) {
    int64_t ms = (timeoutns + 999999) / 1000000;
    return ms >= int64_t(INFINITE) ? INFINITE - 1 : DWORD(ms);
}

} // namespace

bool waitinput(const int *fds, int nfds, int64_t timeoutns) {
    if (!ws.started) start();
    HANDLE handles[3];
    DWORD n = 0;
    DWORD wakemask = 0;
    for (int i = 0; i < nfds; i++) {
        if (fds[i] == WINMESSAGES) wakemask = QS_ALLINPUT;
        HANDLE input = fds[i] == WININPUT ? wininputhandle() : nullptr;
        if (input) handles[n++] = input;
    }
    DWORD timeout = INFINITE;
    if (timeoutns >= 0 && ws.timer) {
        LARGE_INTEGER due;
        due.QuadPart = -(timeoutns / 100); // relative, in 100 ns units
        if (due.QuadPart == 0) due.QuadPart = -1;
        SetWaitableTimer(ws.timer, &due, 0, nullptr, nullptr, FALSE);
        handles[n++] = ws.timer;
    } else if (timeoutns >= 0) {
        timeout = timeoutms(timeoutns);
    }
    // Input already queued counts too, not only what arrives from now on.
    DWORD woke = MsgWaitForMultipleObjectsEx(n, handles, timeout, wakemask,
                                             wakemask ? MWMO_INPUTAVAILABLE : 0);
    // Woken before the timer: it must not fire into the next wait. (Each
    // call is a trip to wine's server under wine, so not when it has fired.)
    bool timerfired = timeoutns >= 0 && ws.timer && woke == WAIT_OBJECT_0 + n - 1;
    if (timeoutns >= 0 && ws.timer && !timerfired) CancelWaitableTimer(ws.timer);
    return !timerfired && woke != WAIT_TIMEOUT;
}
