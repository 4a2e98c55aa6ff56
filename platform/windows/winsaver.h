// The screen saver's resources, named alike by its resource script and its
// code.
#pragma once

#define SCR_DIALOG 100
#define SCR_SPEED 101
#define SCR_CYCLE 102
