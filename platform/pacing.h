// The pacer's decisions as pure functions over a small record: when to pump
// events, when to present, when a wait wakes and how long it sleeps; and for
// delay, how long to sleep before spinning the rest, learnt from how late
// sleeps wake. No clock, no I/O: the caller passes the time and what it
// knows, and does what the answer says (pacer.cpp, timing.cpp).
#pragma once

#include <cstdint>

#include "platform/clock.h"

// Events are taken at most this often while the loop runs flat out.
constexpr int64_t PUMPNS = NS_PER_MS;

// A present shows the screen as it stands after a whole frame, so it is made
// only where a frame ends (kbhit, and the waits of delay and getch), never
// between the two lines of one. A program that has marked no frame end for
// this long is taken to have none, and is shown from inside line too.
constexpr int64_t STALEFRAMENS = 100 * NS_PER_MS;

// Zero-initialised ({}) nothing is shown and a pump is due.
struct pacing {
    bool showing;              // a view shows the screen
    int64_t nextpump;          // nowns() times
    int64_t nextpresent;       // one display refresh after the last present
    uint32_t presentedversion; // screenversion() as the last present showed it
    int64_t lastframeend;      // when a frame last ended, as far as the pacer saw
    int64_t refreshns;         // the view's refresh, as of the last present
};

// A view begins to show the screen (or none does) at time now, at screen
// version version: its first present is due as soon as anything is drawn
// after that. The screen as it was then (just cleared, at initgraph) is not
// worth a present of its own: the window shows black until its first
// picture anyway, and a present of the cleared screen would hold the first
// lines back by a refresh. Graphics starts between frames, so that counts as
// a frame end.
void pacingshow(pacing &p, bool showing, uint32_t version, int64_t now);

// A frame ended at now (kbhit, or a wait).
void frameended(pacing &p, int64_t now);

// Events are due once a millisecond.
bool pumpdue(const pacing &p, int64_t now);
void pumped(pacing &p, int64_t now);

// A present is due when there is a view, a refresh has passed since the last
// one, and something was drawn since; and this is a frame end (frameend), or
// no frame has ended for STALEFRAMENS.
bool presentdue(const pacing &p, int64_t now, uint32_t version, bool frameend);
void presented(pacing &p, int64_t now, uint32_t version, int64_t refreshns);

// What a wait knows once it has pumped and presented and is to sleep.
struct waitfacts {
    int64_t now;
    int64_t deadline;    // the caller's; FOREVER for none
    uint32_t version;    // screenversion()
    int64_t keydeadline; // when a key source must be pumped again (keydeadline())
    int nfds;            // descriptors to sleep on, the view's included
    bool viewfd;         // the view shown has a descriptor of its own
    bool nokeys;         // no key can ever come: every source has ended, no view shows
};

// How it sleeps: until wake, the earliest thing due, for sleepns, in one go
// (a wake for every thing due and no other: delay's margin takes up how late
// a long sleep wakes); with sleepns 0 not at all (it goes round again), below
// 0 until a descriptor is readable or a signal comes (a key source that waits
// on nothing but has not ended, the terminal while the program is in the
// background, comes back after a signal). giveup: nothing is due and no key
// can ever come.
//
// A present due before the wake wakes it only if it would otherwise come
// more than a refresh late: a frame's picture is shown at the next frame end
// (the next wait's start), so at the pauses of the speed keys a wait wakes
// once, at its end.
struct waitplan {
    int64_t wake;
    int64_t sleepns;
    bool giveup;
};

waitplan planwait(const pacing &p, const waitfacts &f);

// Whether a wait pumps again after a sleep that ran out quietly (no
// descriptor readable, no signal: nothing came to take): only if something
// else is due at now, a key source's deadline (keydeadline), or the view
// shown has no descriptor of its own (viewfd) and is pumped on a timer.
bool pumpafterquiet(const pacing &p, bool viewfd, int64_t keydeadline, int64_t now);

// delay's margin: it sleeps to this long before its deadline and spins the
// rest, a little over the MARGINRANKth of the recent LATESAMPLES sleeps'
// lateness, shortest first. A wake later than that ends the pause by as much
// late; the spin of the others costs the CPU. Within MINMARGIN..MAXMARGIN;
// how late a sleep can wake, and how widely its wakes spread, is the build's
// wait's to know, so it sets MAXMARGIN and MARGINRANK.
constexpr int64_t MINMARGIN = 10000;   // ns
extern const int64_t MAXMARGIN;        // ns, in the build's wait
constexpr int64_t FIRSTMARGIN = 80000; // ns, until sleeps have been seen
constexpr int64_t MARGINSLACK = 5000;  // ns over the percentile
constexpr int LATESAMPLES = 32;
extern const int MARGINRANK; // of LATESAMPLES, in the build's wait

struct marginlearner {
    int64_t lateness[LATESAMPLES]; // how late the sleeps before the spin woke, ns
    int next;
    int64_t margin;
};

// Before the first delay: as if every recent sleep had been FIRSTMARGIN late.
void marginstart(marginlearner &m);

// A sleep meant to end at some time woke late ns after it (early counts as 0).
void marginlearn(marginlearner &m, int64_t late);

// When delay's sleep ends for a pause that ends at deadline: the spin takes
// the rest.
inline int64_t marginwake(const marginlearner &m, int64_t deadline) {
    return deadline - m.margin;
}
