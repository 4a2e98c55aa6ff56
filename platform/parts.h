// What the platform of this build is made of: the views, in the order
// initgraph tries them, ended by a null. The build writes the list
// (parts.cpp) from the folders it takes, so no code chooses between builds.
#pragma once

#include "platform/view.h"

extern const view *const VIEWS[];
