#include "platform/pacer.h"

#include "platform/clock.h"
#include "platform/keyqueue.h"
#include "platform/keysource.h"
#include "platform/screen.h"
#include "platform/view.h"
#include "platform/wait.h"

namespace {

// Events are taken at most this often while the loop runs flat out.
constexpr int64_t PUMPNS = NS_PER_MS;

const view *shown;
int64_t nextpump;
int64_t nextpresent;
uint32_t presentedversion;

void pumpall(int64_t now) {
    pumpkeys(now);
    if (shown) shown->pump();
    nextpump = now + PUMPNS;
}

bool presentdue(int64_t now) {
    return shown && now >= nextpresent && screenversion() != presentedversion;
}

void presentnow(int64_t now) {
    presentedversion = screenversion();
    shown->present();
    nextpresent = now + shown->refreshns();
}

void service(int64_t now) {
    if (now >= nextpump) pumpall(now);
    if (presentdue(now)) presentnow(now);
}

} // namespace

void setview(const view *v) {
    shown = v;
    nextpresent = 0;
    presentedversion = screenversion() - 1; // show the first screen at once
}

const view *currentview() {
    return shown;
}

void pacercheck() {
    service(nowns());
}

void pacerwait(int64_t deadline, bool untilkey) {
    for (;;) {
        int64_t now = nowns();
        // Always pump on a wait: a key that came during it is taken now.
        pumpall(now);
        if (presentdue(now)) presentnow(now);
        if (untilkey && haskey()) return;
        if (now >= deadline) return;

        int64_t wake = deadline;
        if (shown && screenversion() != presentedversion && nextpresent < wake) wake = nextpresent;
        int64_t keywake = keydeadline();
        if (keywake < wake) wake = keywake;

        int fds[MAXKEYFDS + 1];
        int n = keyfds(fds);
        int vfd = shown ? shown->eventfd() : -1;
        if (vfd >= 0) fds[n++] = vfd;
        if (shown && vfd < 0 && now + PUMPNS < wake) wake = now + PUMPNS;

        if (wake == FOREVER) {
            if (n == 0) return; // nothing can ever wake us: let the caller decide
            waitinput(fds, n, -1);
        } else if (wake > now) {
            // A long sleep wakes later than a short one: sleep most of the
            // way, then the last stretch on its own.
            int64_t left = wake - now;
            if (left > 2 * NS_PER_MS) left -= NS_PER_MS;
            waitinput(fds, n, left);
        }
    }
}
