// The speed keys: a digit read during the run sets the pause between frames.
#pragma once

#include <cstdint>

// Pause in ms for the keys "0" to "9", indexed by digit ("1" fastest, "0" slowest).
extern const uint16_t speedtable[10];

// If key is one of the bytes '0'..'9', set framedelay from speedtable; any
// other byte, Esc included, leaves it as it was.
void setspeed(unsigned char key, uint16_t &framedelay);
