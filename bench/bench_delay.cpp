// How long delay() really waits at each of the ten speed settings, and what the
// wait costs in CPU. Prints one row per setting: a table, or for make bench
// key=value lines it makes its report from.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <sched.h>
#include <string>
#include <vector>

#include "demo/speed.h"
#include "platform/clock.h"
#include "platform/timing.h"

namespace {

int64_t cpuns() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// How the scheduler runs the thread now: what delay asked for at its first
// pause (timing.cpp), as it was granted. Linux's alone: the Windows build
// asks for nothing.
const char *policy() {
#ifdef __linux__
    const int p = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
    return p == SCHED_FIFO ? "real-time (SCHED_FIFO 1)" : p == SCHED_OTHER ? "normal" : "other";
#else
    return "normal";
#endif
}

} // namespace

// Usage: bench_delay [CALLS [rows]]: the table, or with "rows" one line of
// key=value a setting for make bench.
int main(int argc, char **argv) {
    int calls = argc > 1 ? std::atoi(argv[1]) : 200;
    if (calls < 10) calls = 10;
    const bool rows = argc > 2 && std::string(argv[2]) == "rows";
    if (!rows) {
        std::printf("| key | pause (ms) | calls | median overshoot (us) | p99 overshoot (us) | "
                    "max (us) | CPU per s of waiting |\n");
        std::printf("|---|---|---|---|---|---|---|\n");
    }
    const char keys[] = "1234567890";
    for (const char *k = keys; *k; k++) {
        uint16_t pause = 0;
        setspeed(static_cast<unsigned char>(*k), pause);
        delay(pause); // warm up the margin
        std::vector<int64_t> over;
        over.reserve(size_t(calls));
        int64_t cpu0 = cpuns(), wall0 = nowns();
        for (int i = 0; i < calls; i++) {
            int64_t t0 = nowns();
            delay(pause);
            over.push_back(nowns() - t0 - int64_t(pause) * NS_PER_MS);
        }
        double cpu = double(cpuns() - cpu0) / double(nowns() - wall0);
        std::sort(over.begin(), over.end());
        const double median = over[over.size() / 2] / 1e3;
        const double p99 = over[over.size() * 99 / 100] / 1e3;
        const double most = over.back() / 1e3;
        if (rows)
            std::printf("key=%c pause=%u calls=%d median_us=%.1f p99_us=%.1f max_us=%.1f "
                        "cpu=%.5f policy=\"%s\"\n",
                        *k, pause, calls, median, p99, most, cpu, policy());
        else
            std::printf("| %c | %u | %d | %.1f | %.1f | %.1f | %.2f%% |\n", *k, pause, calls,
                        median, p99, most, cpu * 100);
    }
    if (!rows) std::printf("\nScheduling of the pauses: %s\n", policy());
    return 0;
}
