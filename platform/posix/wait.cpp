#include "platform/wait.h"

#include <ctime>
#include <poll.h>

#include "platform/pacing.h"

// A plain sleep here wakes 25-200 us late: delay's margin stays below this.
extern const int64_t MAXMARGIN = 300000;
// Its wakes lie close together, so a margin at their median leaves few
// pauses long, and by little.
extern const int MARGINRANK = LATESAMPLES / 2;

bool waitinput(const int *fds, int nfds, int64_t timeoutns) {
    // The key sources' and the view's: MAXKEYFDS + 1 at most.
    pollfd p[8];
    if (nfds > 8) nfds = 8;
    for (int i = 0; i < nfds; i++) p[i] = {fds[i], POLLIN, 0};
    if (timeoutns < 0) {
        ppoll(p, nfds_t(nfds), nullptr, nullptr);
        return true;
    }
    timespec ts{time_t(timeoutns / 1000000000), long(timeoutns % 1000000000)};
    return ppoll(p, nfds_t(nfds), &ts, nullptr) != 0;
}
