/*
 * Pumping and presenting follow one cycle: a query compares the caller's time with the record, and
 * after acting the caller reports back, which moves the next due time. Work done but not reported
 * stays due. The margin learner keeps a separate record.
 */
#include "platform/pacing.h"

#include <algorithm>
#include <iterator>

void pacingshow(pacing &p, bool showing, uint32_t version, int64_t now) {
    p.showing = showing;
    p.nextpresent = 0;
    p.presentedversion = version;
    p.lastframeend = now;
}

void frameended(pacing &p, int64_t now) {
    p.lastframeend = now;
}

bool pumpdue(const pacing &p, int64_t now) {
    return now >= p.nextpump;
}

void pumped(pacing &p, int64_t now) {
    // Counted from now, not from the missed due time, so a late pump causes no catch-up burst.
    p.nextpump = now + PUMPNS;
}

bool presentdue(const pacing &p, int64_t now, uint32_t version, bool frameend) {
    if (!frameend && now - p.lastframeend < STALEFRAMENS) return false;
    return p.showing && now >= p.nextpresent && version != p.presentedversion;
}

void presented(pacing &p, int64_t now, uint32_t version, int64_t refreshns) {
    p.presentedversion = version;
    p.nextpresent = now + refreshns;
    p.refreshns = refreshns;
}

waitplan planwait(const pacing &p, const waitfacts &f) {
    int64_t wake = f.deadline;
    // With a 16 ms refresh and a present due at 5 ms, a 30 ms deadline wakes at 5 (25 > 16), but a
    // 20 ms one sleeps through.
    if (p.showing && f.version != p.presentedversion && p.nextpresent < wake &&
        wake - p.nextpresent > p.refreshns)
        wake = p.nextpresent;
    if (f.keydeadline < wake) wake = f.keydeadline;
    // A view with nothing to wait on is pumped on a timer.
    if (p.showing && !f.viewfd && f.now + PUMPNS < wake) wake = f.now + PUMPNS;

    if (wake == FOREVER) return {wake, -1, f.nokeys};
    if (wake <= f.now) return {wake, 0, false};
    return {wake, wake - f.now, false};
}

bool pumpafterquiet(const pacing &p, bool viewfd, int64_t keydeadline, int64_t now) {
    return keydeadline <= now || (p.showing && !viewfd);
}

void marginstart(marginlearner &m) {
    std::fill(std::begin(m.lateness), std::end(m.lateness), FIRSTMARGIN);
    m.next = 0;
    m.margin = FIRSTMARGIN;
}

void marginlearn(marginlearner &m, int64_t late) {
    m.lateness[m.next] = std::max<int64_t>(late, 0);
    m.next = (m.next + 1) % LATESAMPLES;
    int64_t sorted[LATESAMPLES];
    // Selection reorders its input, so it works on a copy: lateness must stay in arrival order for
    // next to overwrite the oldest sample.
    std::copy(std::begin(m.lateness), std::end(m.lateness), sorted);
    std::nth_element(sorted, sorted + MARGINRANK, sorted + LATESAMPLES);
    m.margin = std::clamp<int64_t>(sorted[MARGINRANK] + MARGINSLACK, MINMARGIN, MAXMARGIN);
}
