// The monotonic clock, in nanoseconds.
#pragma once

#include <cstdint>

int64_t nowns();

constexpr int64_t NS_PER_MS = 1000000;
constexpr int64_t FOREVER = INT64_MAX;
