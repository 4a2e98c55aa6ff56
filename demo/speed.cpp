/*
 * Turns a digit's character code into a table index, so '0' picks 64 and '1' picks 1.
 */
#include "demo/speed.h"

const uint16_t speedtable[10] = {64, 1, 4, 8, 13, 19, 26, 34, 43, 53};

void setspeed(unsigned char key, uint16_t &framedelay) {
    if (key >= '0' && key <= '9') framedelay = speedtable[key - '0'];
}
