#include "platform/timing.h"

#include "platform/clock.h"
#include "platform/service.h"

void delay(unsigned ms) {
    if (ms == 0) return;
    servicewait(nowns() + int64_t(ms) * NS_PER_MS, false);
}
