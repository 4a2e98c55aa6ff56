/*
 * Folds seconds and nanoseconds into one count, widening first so a 32-bit time_t cannot overflow
 * the multiplication.
 */
#include "platform/clock.h"

#include <ctime>

int64_t nowns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
