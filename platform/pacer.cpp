// The pacer's side effects: the clock, the pumps, the presents and the one
// blocking call. What to do when is decided in pacing.cpp.
#include "platform/pacer.h"

#include "platform/clock.h"
#include "platform/keyqueue.h"
#include "platform/keysource.h"
#include "platform/pacing.h"
#include "platform/screen.h"
#include "platform/view.h"
#include "platform/wait.h"

namespace {

struct pacerstate {
    const view *shown;
    pacing pace;
};

pacerstate S;

void pumpall(int64_t now) {
    pumpkeys(now);
    if (S.shown) S.shown->pump();
    pumped(S.pace, now);
}

void presentifdue(int64_t now, bool frameend) {
    if (frameend) frameended(S.pace, now);
    const uint32_t version = screenversion();
    if (!presentdue(S.pace, now, version, frameend)) return;
    S.shown->present();
    presented(S.pace, now, version, S.shown->refreshns());
}

} // namespace

void setview(const view *v) {
    S.shown = v;
    pacingshow(S.pace, v != nullptr, screenversion(), nowns());
}

const view *currentview() {
    return S.shown;
}

void pacercheck(bool frameend) {
    const int64_t now = nowns();
    if (pumpdue(S.pace, now)) pumpall(now);
    presentifdue(now, frameend);
}

void pacerwait(int64_t deadline, bool untilkey) {
    bool pump = true;
    for (;;) {
        const int64_t now = nowns();
        // A key that came during the wait is taken now; a sleep that ran out
        // quietly brought none, and at the speed keys' pauses that is one
        // pump a frame fewer.
        if (pump) pumpall(now);
        if (untilkey && haskey()) return;
        // Over: what the frame drew is shown at the next frame's end, so a
        // present never makes a pause run long.
        if (now >= deadline) return;
        presentifdue(now, true);

        int fds[MAXKEYFDS + 1];
        int n = keyfds(fds);
        const int vfd = S.shown ? S.shown->eventfd() : -1;
        if (vfd >= 0) fds[n++] = vfd;
        const waitplan plan = planwait(S.pace, {now, deadline, screenversion(), keydeadline(), n,
                                                vfd >= 0, keysended() && !S.shown});
        if (plan.giveup) return; // nothing can ever wake us: let the caller decide
        pump = true;
        if (plan.sleepns != 0 && !waitinput(fds, n, plan.sleepns))
            pump = pumpafterquiet(S.pace, vfd >= 0, keydeadline(), nowns());
    }
}
