// Where draxum-render's picture goes. OUT as it stands decides how:
// - nothing there, or a regular file we may write: a new file is made in the
//   same directory and put in OUT's place whole at the end, so a reader sees
//   the old picture or the new one, never half of one. A replaced file keeps
//   its permission bits, and its owner and group where we may set them.
//   On Linux the new file has no name until it is complete (O_TMPFILE), so
//   nothing is left behind however the program ends; elsewhere it has a
//   hidden name beside OUT, removed on every way out that can be caught.
// - a symlink: followed to its end, which is then treated as above; the
//   link stays.
// - a character device or a FIFO (/dev/null, a terminal, /dev/stdout on a
//   pipe): written directly, in order.
// - refused: a read-only file, a directory, a block device (a disk), a
//   socket.
// Every function returns nullptr, or the reason in a few words.
#pragma once

#include <cstddef>
#include <cstdint>

// Called by main first: every signal whose default is to end the program
// takes the temporary file with it and then ends the program as it would
// have; SIGXFSZ is ignored, so a file over the size limit is a write error.
// Signals ignored when we started stay ignored.
void outputguard();

// True when OUT is, or will be, a regular file: nothing is there, or a
// regular file at the end of its links. Only then does its name say what it
// holds.
bool outputisfile(const char *path);

// Called by main before any frame: finds what OUT is and opens the way to
// it. A FIFO waits here for its reader.
const char *outputopen(const char *path);

// The next bytes of the picture.
const char *outputwrite(const uint8_t *bytes, size_t n);

// The preview's frames are made before the file's head, which goes ahead
// of them: they wait in an unnamed file of their own (in TMPDIR, else /tmp)
// until outputunspool writes them to OUT after what was written so far,
// calling tick between its writes.
const char *outputspool(const uint8_t *bytes, size_t n);
const char *outputunspool(void (*tick)());

// The picture is complete: on disk, then in OUT's place.
const char *outputfinish();

// Any other way out: nothing of an unfinished file is left at OUT's name or
// beside it. Safe to call at any point, and more than once.
void outputabandon();
