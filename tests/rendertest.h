// What the renderer's tests share: the demo's frames on the screen in memory,
// PNG and APNG files read back with libpng, and the program run as a user
// runs it in a directory of its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <vector>

#include "platform/screen.h"

using bytes = std::vector<uint8_t>;

// The screen as it is now.
bytes thescreen();

// The demo's first n frames, as the renderer runs them, on a screen painted
// background first so that lines in black show.
bytes afterframes(int n, int background = 0);

// The w x h part of screen from x, y, each pixel a scale x scale block.
bytes cropped(const bytes &screen, int x, int y, int w, int h, int scale);

uint32_t get32(const uint8_t *p);
void put32(bytes &out, uint32_t v);

// A PNG as libpng reads it, one palette index a byte.
struct picture {
    int w = 0, h = 0, depth = 0, colortype = 0;
    std::vector<rgb> palette;
    bytes alpha; // the tRNS entries, if any
    bytes pixels;
};

bool readpng(const bytes &file, picture &p);
bool samepalette(const std::vector<rgb> &palette);

// An APNG played as a browser plays it: every frame's canvas (the size of
// the file's header) and delay; and whether the file's own image (IDAT) is
// the first frame, or stands outside the animation, for readers that do not
// animate.
struct animation {
    uint32_t announced = 0, plays = 0;
    int w = 0, h = 0;
    bool imageisframe = false;
    std::vector<bytes> canvases;
    std::vector<int> delays;
};

// Walks the chunks (checking every CRC and the one sequence of fcTL and
// fdAT numbers), turns each frame's data back into a PNG of its own for
// libpng, and draws it over the canvas as the frame asks.
void playapng(const bytes &file, animation &anim);

// Where a picture w pixels wide first differs, for a failure message.
std::string firstdifference(const bytes &got, const bytes &want, int w = SCREENW);

std::string slurp(const std::string &path);

// What the program did: its exit status (or the signal that ended it) and
// what it printed.
struct run {
    int status = -1;
    int signal = 0;
    std::string out, err;
};

struct runoptions {
    const char *binary = RENDERBINARY;
    int outfd = -1; // standard output to this instead of a file
    int errfd = -1; // standard error to this (a pty, a pipe) instead of a file
    rlim_t filelimit = RLIM_INFINITY;
    std::vector<std::string> env; // NAME=value, added to the environment
    // Called with the pid before waiting for it.
    std::function<void(pid_t)> meanwhile;
};

// The renderer, started in dir with the umask at 022 and no core files.
run runrender(const std::vector<std::string> &args, const std::string &dir,
              const runoptions &options = {});

// Every name under dir, recursively, as paths relative to it.
std::set<std::string> listing(const std::string &dir, const std::string &prefix = "");

void removeall(const std::string &dir);

// Waits (20 s at most) until pid has a file open in dir: the renderer is
// under way. False if it never does.
bool writinginto(pid_t pid, const std::string &dir);

// A fresh directory to run the program in.
class renderer : public ::testing::Test {
  protected:
    std::string dir;

    void SetUp() override;
    void TearDown() override { removeall(dir); }

    std::string path(const std::string &name) const { return dir + "/" + name; }
    bytes filein(const std::string &name) const;
};
