// Standard output onto the text screen (textconsole.h): glibc lets the
// program put a stream of its own in stdout's place (fopencookie), so the
// demo's printf calls write on the text screen as they stand.
#pragma once

// The program's start, once the text console shows: from now on stdout
// writes on the text screen at once, as the old console did, and still into
// whatever it went to before, as buffered as it was. False, and nothing
// changed, if the stream cannot be made.
bool textstreamopen();

// Tests: stdout back as it was.
void textstreamclose();
