// One animated line of the demo: two endpoints that bounce off the screen
// edges and a colour that steps through the palette. Pure state and rules;
// nothing here draws, waits or reads keys.
#pragma once

#include <cstdint>

// Largest x and y of the 640x480 screen: the bounce limits. Fixed here on
// purpose, never asked of the graphics layer.
constexpr int MAXX = 639;
constexpr int MAXY = 479;

struct bouncingline {
    int16_t x1, y1;   // first endpoint
    int16_t x2, y2;   // second endpoint
    int16_t dx1, dy1; // per-frame step of x1, y1; only the sign ever changes
    int16_t dx2, dy2; // per-frame step of x2, y2
    int16_t color;    // palette index the line is drawn in this frame
    int16_t ticks;    // frames since the last colour change
    int16_t maxcolor; // highest colour before wrapping to 0
    int16_t hold;     // the colour changes once ticks goes above this
};

// Starting values of the demo's two lines.
bouncingline makefirstline();
bouncingline makesecondline();

// Step every coordinate, then reverse each one that reached or passed an edge.
// Nothing is clamped: a coordinate may stay off-screen for one frame.
void moveline(bouncingline &line);

// Count one frame; advance the colour (wrapping after maxcolor) when the hold runs out.
void cyclecolor(bouncingline &line);
