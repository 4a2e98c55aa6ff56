// The speed keys over every byte a key poll can read.
#include <gtest/gtest.h>

#include "demo/speed.h"

namespace {

TEST(speed, everybytevalue) {
    // The banner's promise: 1 fastest ... 0 slowest, each step from "1" to
    // "9" and on to "0" one ms longer than the last (3 ms, then 4, ... 11).
    const uint16_t bydigit[10] = {64, 1, 4, 8, 13, 19, 26, 34, 43, 53};
    for (int byte = 0; byte < 256; byte++) {
        for (uint16_t before : {uint16_t(0), uint16_t(19), uint16_t(65535)}) {
            uint16_t framedelay = before;
            setspeed(static_cast<unsigned char>(byte), framedelay);
            uint16_t expected = byte >= '0' && byte <= '9' ? bydigit[byte - '0'] : before;
            EXPECT_EQ(framedelay, expected) << "byte " << byte << ", pause before " << before;
        }
    }
}

} // namespace
