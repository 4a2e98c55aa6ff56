// An accurate delay. The pauses of the speed keys are 3 to 11 ms apart, so a
// pause that runs even 1 ms long turns one setting into the next. A plain
// sleep wakes 25-200 us late here, later the longer it slept; so the wait
// sleeps (taking events as it goes) to a short margin before the deadline and
// spins the rest. The margin follows how late recent short sleeps woke, so the
// spin stays as short as the machine allows.
#include "platform/timing.h"

#ifdef __linux__
#include <sys/prctl.h>
#endif

#include "platform/clock.h"
#include "platform/pacer.h"
#include "platform/pacing.h"

namespace {

struct timingstate {
    bool started;
    marginlearner margin;
};

timingstate S;

void start() {
    S.started = true;
#ifdef __linux__
    // The default 50 us of timer slack would be added to every wake-up.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
    marginstart(S.margin);
}

inline void cpurelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Out of line, so that delay(0), once a frame at full speed, returns before
// any of this is set up.
[[gnu::noinline]] void pause(unsigned ms) {
    if (!S.started) start();
    int64_t deadline = nowns() + int64_t(ms) * NS_PER_MS;
    int64_t wake = marginwake(S.margin, deadline);
    pacerwait(wake, false);
    int64_t now = nowns();
    marginlearn(S.margin, now - wake);
    while (now < deadline) {
        cpurelax();
        now = nowns();
    }
}

} // namespace

void delay(unsigned ms) {
    if (ms == 0) return;
    pause(ms);
}
