/*
 * Folds the build's null-ended list of key sources into one, walking it afresh on each call and
 * keeping no state of its own.
 */
#include "platform/keysource.h"

#include "platform/clock.h"
#include "platform/parts.h"

void startkeys() {
    for (const keysource *const *k = KEYSOURCES; *k; k++)
        if ((*k)->start) (*k)->start();
}

void pumpkeys(int64_t now) {
    for (const keysource *const *k = KEYSOURCES; *k; k++)
        if ((*k)->pump) (*k)->pump(now);
}

int keyfds(int *fds) {
    int n = 0;
    // Stops at MAXKEYFDS, the least room callers give; a negative descriptor takes no slot.
    for (const keysource *const *k = KEYSOURCES; *k && n < MAXKEYFDS; k++) {
        int fd = (*k)->fd ? (*k)->fd() : -1;
        if (fd >= 0) fds[n++] = fd;
    }
    return n;
}

int64_t keydeadline() {
    int64_t soonest = FOREVER;
    for (const keysource *const *k = KEYSOURCES; *k; k++) {
        int64_t at = (*k)->deadline ? (*k)->deadline() : FOREVER;
        if (at < soonest) soonest = at;
    }
    return soonest;
}

bool keysended() {
    // A source without ended counts as never ending; an empty list counts as ended.
    for (const keysource *const *k = KEYSOURCES; *k; k++)
        if (!(*k)->ended || !(*k)->ended()) return false;
    return true;
}
