// The body of one frame, after its pause: shared by the demo and the picture
// renderer so the two always draw the same thing.
#pragma once

#include "model/bouncingline.h"

// Draw each line in its colour and move it, first then second; then cycle
// both colours, second then first.
void drawframe(bouncingline &firstline, bouncingline &secondline);
