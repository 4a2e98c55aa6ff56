// draxum-render's progress line, as policy only: given the frames done and
// the time, what to write to the terminal. main reads the clock, asks
// whether standard error is a terminal, and writes.
#pragma once

#include <cstdint>

// A job shorter than its quiet time (QUIETSECONDS unless the environment
// says otherwise) shows nothing; after it the line is redrawn in place every
// REDRAWSECONDS.
constexpr double QUIETSECONDS = 1.0;
constexpr double REDRAWSECONDS = 0.25;

struct progress {
    int64_t total; // frames the job runs
    double start;  // when it started, in seconds on main's clock
    double quiet;  // seconds from the start with no line
    double drawn;  // when the line was last drawn
    int shown;     // characters of the line now on the terminal, 0 for none
    int columns;   // the terminal's width, 0 when not known
};

void progressbegin(progress &p, int64_t total, double now, int columns, double quiet);

// The quiet time that DRAXUM_RENDER_QUIET's value asks for: seconds, 0 or
// more, in digits with a point at most; QUIETSECONDS when it is unset
// (null) or anything else.
double progressquiet(const char *text);

// The line that says done of total frames after seconds: the rate and the
// time left, as "1234567 of 20000000 frames, 2.91 M frames/s, 0:07 left".
// Writes at most size - 1 characters and a terminating 0.
void progressformat(int64_t done, int64_t total, double seconds, char *text, int size);

// What to write now, if anything: the line redrawn over the last one with
// \r, cut to the terminal's width. Returns its length, 0 for nothing.
int progresstick(progress &p, int64_t done, double now, char *text, int size);

// What wipes the line at the end, leaving the cursor where the line began;
// 0 when none was drawn.
int progressclear(progress &p, char *text, int size);
