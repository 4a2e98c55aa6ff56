// The views this build can show the screen in, each in its own file.
#pragma once

#include "platform/view.h"

extern const view windowview; // an SDL window: window.cpp
extern const view termview;   // the terminal itself: termview.cpp
extern const view webview;    // the page's canvas, in the web build: webview.cpp
