// The soak: the demo's own main (demo/main.cpp, as demomain) on the real
// platform at full speed for a given number of frames. Frames are counted as
// each begins, at its delay call (its out-of-line half, wrapped at link time,
// and held out of line, so no demo code changes); resident memory is read from /proc each second.
// At the last frame an Esc is queued, as if typed, and main ends as it does for a person.
//
// Usage: draxum-soak FRAMES. Figures on stderr; status 1 when resident memory
// at the end, or at any second, stands more than SLACKKB above what it was
// after the first second.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/keyqueue.h"
#include "platform/timing.h"

int demomain();
extern "C" void __real_delayslow(unsigned ms);

namespace {

constexpr int64_t NS_PER_S = 1000000000;
constexpr int64_t CLOCKEVERY = 4096; // frames between looks at the clock
constexpr int64_t SLACKKB = 512;
constexpr int REPORTEVERY = 10; // seconds between progress lines

int64_t target;
int64_t frames;
int64_t started;
int64_t nextsample;
int seconds;
int64_t firstkb = -1, lastkb, leastkb = INT64_MAX, mostkb;

// VmRSS from /proc/self/status, in KiB; no allocation.
int64_t residentkb() {
    static_assert(sizeof(char) == 1);
    char text[4096];
    int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return -1;
    text[n] = 0;
    const char *at = strstr(text, "VmRSS:");
    return at ? strtoll(at + 6, nullptr, 10) : -1;
}

void sample(int64_t now) {
    seconds++;
    nextsample = started + int64_t(seconds + 1) * NS_PER_S;
    lastkb = residentkb();
    if (firstkb < 0) firstkb = lastkb;
    if (lastkb < leastkb) leastkb = lastkb;
    if (lastkb > mostkb) mostkb = lastkb;
    if (seconds % REPORTEVERY == 0)
        fprintf(stderr, "%4d s: %12" PRId64 " frames, %6.2f M frames/s, %" PRId64 " KiB resident\n",
                seconds, frames, double(frames) * 1e3 / double(now - started), lastkb);
}

} // namespace

// Each frame begins here.
extern "C" void __wrap_delayslow(unsigned ms) {
    if (++frames % CLOCKEVERY == 0) {
        int64_t now = nowns();
        if (now >= nextsample) sample(now);
    }
    static const unsigned char ESC = 27;
    if (frames == target) postkeys(&ESC, 1, KEY_TYPED);
    __real_delayslow(ms);
    TIMINGFAST.zeroslow = 1; // the next frame's delay(0) comes here too
}

int main(int argc, char **argv) {
    target = argc > 1 ? strtoll(argv[1], nullptr, 10) : 0;
    if (target <= 0) {
        fprintf(stderr, "usage: %s FRAMES\n", argv[0]);
        return 2;
    }
    static const unsigned char START = 'x';
    postkeys(&START, 1, KEY_TYPED); // the start key
    started = nowns();
    nextsample = started + NS_PER_S;
    int status = demomain();
    int64_t took = nowns() - started;
    fprintf(stderr,
            "%" PRId64 " frames in %.1f s, %.2f M frames/s; resident memory after the first "
            "second %" PRId64 " KiB, at the end %" PRId64 " KiB, least %" PRId64
            " KiB, most %" PRId64 " KiB (%d samples)\n",
            frames, double(took) / 1e9, double(frames) * 1e3 / double(took), firstkb, lastkb,
            leastkb, mostkb, seconds);
    if (status != 0 || frames != target) return 1;
    if (firstkb < 0 || lastkb - firstkb > SLACKKB || mostkb - firstkb > SLACKKB) {
        fprintf(stderr, "resident memory grew by more than %" PRId64 " KiB\n", SLACKKB);
        return 1;
    }
    return 0;
}
