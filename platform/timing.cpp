// An accurate delay. The pauses of the speed keys are 3 to 11 ms apart, so a
// pause that runs even 1 ms long turns one setting into the next. A plain
// sleep wakes 25-200 us late here, later the longer it slept; so the wait
// sleeps (taking events as it goes) to a short margin before the deadline and
// spins the rest. The margin follows how late recent short sleeps woke, so the
// spin stays as short as the machine allows.
#include "platform/timing.h"

#include <algorithm>
#include <iterator>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include "platform/clock.h"
#include "platform/pacer.h"

namespace {

constexpr int64_t MINMARGIN = 10000;  // ns
constexpr int64_t MAXMARGIN = 300000; // ns
constexpr int LATESAMPLES = 32;

bool started;
int64_t lateness[LATESAMPLES]; // how late the sleep before the spin woke, ns
int latenext;
int64_t margin = 80000;

void start() {
    started = true;
#ifdef __linux__
    // The default 50 us of timer slack would be added to every wake-up.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
    std::fill(std::begin(lateness), std::end(lateness), margin);
}

// Margin for the next spin: a little over the 90th percentile of recent
// lateness, so nine sleeps in ten end before the deadline.
void learn(int64_t late) {
    lateness[latenext] = std::max<int64_t>(late, 0);
    latenext = (latenext + 1) % LATESAMPLES;
    int64_t sorted[LATESAMPLES];
    std::copy(std::begin(lateness), std::end(lateness), sorted);
    std::nth_element(sorted, sorted + LATESAMPLES * 9 / 10, sorted + LATESAMPLES);
    margin = std::clamp<int64_t>(sorted[LATESAMPLES * 9 / 10] + 5000, MINMARGIN, MAXMARGIN);
}

inline void cpurelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

void delay(unsigned ms) {
    if (ms == 0) return;
    if (!started) start();
    int64_t deadline = nowns() + int64_t(ms) * NS_PER_MS;
    int64_t wake = deadline - margin;
    pacerwait(wake, false);
    int64_t now = nowns();
    learn(now - wake);
    while (now < deadline) {
        cpurelax();
        now = nowns();
    }
}
