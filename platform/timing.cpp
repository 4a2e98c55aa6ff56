// An accurate delay. The pauses of the speed keys are 3 to 11 ms apart, so a
// pause that runs even 1 ms long turns one setting into the next. A plain
// sleep wakes 25-200 us late here, later the longer it slept; so the wait
// sleeps (taking events as it goes) to a short margin before the deadline and
// spins the rest. The margin follows how late recent short sleeps woke, so the
// spin stays as short as the machine allows.
//
// On a busy machine a sleep can wake milliseconds late, and not because the
// timer is late: the thread is woken on time but onto a CPU where another
// thread is running, and waits there until that one's time slice ends, up to
// a scheduler tick (4 ms here). So at the first pause the thread asks for
// the shortest time slice the scheduler gives (100 us), which any thread may
// and which lets a waking thread cut in ahead of one with a longer slice;
// that halves the late wakes here, but does not end them. A thread of
// real-time priority cuts in at once: where the system lets this program
// have the lowest one (a limit set for the user, or root), the pauses take
// it. Nothing else runs at it: threads started later begin as usual, and
// the frame loop at full speed (delay(0)) never gets here.
#include "platform/timing.h"

#ifdef __linux__
#include <cstring>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "platform/clock.h"
#include "platform/commandline.h"
#include "platform/pacer.h"
#include "platform/pacing.h"

namespace {

struct timingstate {
    bool started;
    marginlearner margin;
};

timingstate S;

#ifdef __linux__
constexpr uint64_t SHORTESTSLICENS = 100000;

// sched_setattr's record, as the kernel takes it (glibc has no wrapper), and
// its flag for threads to begin as usual.
struct schedattr {
    uint32_t size;
    uint32_t policy;
    uint64_t flags;
    int32_t nice;
    uint32_t priority;
    uint64_t runtime, deadline, period;
    uint32_t utilmin, utilmax;
};
constexpr uint64_t RESETONFORK = 1;

// The lowest real-time priority if the system allows it, else the shortest
// slice; threads started after this begin with neither.
void wakepromptly() {
    sched_param rt{};
    rt.sched_priority = 1;
    if (sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &rt) == 0) return;
    schedattr attr;
    memset(&attr, 0, sizeof attr);
    attr.size = sizeof attr;
    attr.policy = SCHED_OTHER;
    attr.flags = RESETONFORK;
    attr.runtime = SHORTESTSLICENS;
    syscall(SYS_sched_setattr, 0, &attr, 0);
}
#endif

void start() {
    S.started = true;
#ifdef __linux__
    // The default 50 us of timer slack would be added to every wake-up.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    wakepromptly();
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

// --speed is set before main and never again, so the first delay(0) need be
// the only one that looks at it.
timingfast TIMINGFAST = {1};

void delayslow(unsigned ms) {
    // The demo asks for 0 only before its first digit key (no speed key's
    // pause is 0), so taking --speed's pause for 0 starts the frames at that
    // pace, exactly as if its key had been pressed before the first frame.
    if (ms == 0) {
        ms = launched().startpause;
        TIMINGFAST.zeroslow = ms != 0;
    }
    if (ms == 0) return;
    pause(ms);
}
