// F12 keeps the picture: the screen as it stands, saved as an indexed PNG
// named by the frames drawn (keeping.h), so that draxum-render draws it
// again. A typed F12 is the platform's, in every view, and never a key of
// the demo's; a picture is taken at a frame's end, where the screen is that
// many whole frames.
#pragma once

#include <cstdio>
#include <string>

// initgraph: frames are counted from 0 on the cleared screen.
void keepstart();

// closegraph, once the view is closed: no more counting, and the lines held
// back while the picture was on the terminal go to standard error.
void keepstop();

// The key queue, for a typed F12: keep the picture at the next frame's end.
// Before graphics starts there is no picture, and nothing is kept.
void keepwant();

// kbhit, at every frame's end: one more frame, and the picture kept if one
// is wanted.
void keepframe();

// Each build's own (posix, windows, web), for the above:
// The folder pictures go in, with its separator at the end; false when the
// build keeps none.
bool keepfolder(std::string &folder);
// A new file at path for writing, binary.
FILE *keepfopen(const std::string &path);
// Whether a line on standard error would land in the picture (the terminal
// view's screen is on it); such lines wait for keepstop.
bool keepquiet();
// Whether standard error is the terminal the prompt went to, so that its
// first line would go on after the prompt's: it starts a line of its own.
bool keepafterprompt();
