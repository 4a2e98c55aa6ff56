// The screen as PNG files: a still, and an animated preview (APNG) that
// browsers play and older readers show as the finished still. Both are indexed
// in the 16-colour palette, so a pixel's byte in the file is its palette index
// on the screen.
#pragma once

#include <cstdint>
#include <vector>

// The biggest --scale: 640x480 at 16 is 10240x7680, within the 16384 pixels a
// side that many viewers and GPUs take, and about 300 MB once a viewer unpacks
// it to RGBA; a bigger factor shows nothing more, only bigger blocks.
constexpr int MAXSCALE = 16;

// The part of the screen a picture shows, in screen pixels, and how many
// times bigger it is drawn: each pixel a scale x scale block.
struct picturearea {
    int x, y, w, h;
    int scale;
};

// Append to out a whole PNG, 4 bits a pixel, of the w x h block of palette
// indices whose rows lie stride bytes apart, each pixel a scale x scale
// block. False when libpng fails (out of memory).
bool encodepng(const uint8_t *pixels, int stride, int w, int h, int scale,
               std::vector<uint8_t> &out);

// The preview's palette has a 17th entry, CLEAR, fully transparent. Each
// frame after the first is the box around the pixels that changed since the
// one before, CLEAR wherever a pixel stayed, drawn over the last frame: the
// lines of a few frames cost little, where whole boxes of the dense pattern
// would cost megabytes.
constexpr uint8_t CLEAR = 16;

struct apngwriter {
    picturearea area;          // what each frame shows
    int frames;                // how many the file announces
    int written;               // how many so far
    uint32_t sequence;         // the next frame chunk's sequence number
    std::vector<uint8_t> last; // the area as the last frame left it
    std::vector<uint8_t> box;  // scratch: the changed box, CLEAR where unchanged
    std::vector<uint8_t> png;  // scratch: one frame as a PNG of its own
};

// Start a preview of frames frames (at least 1) of area that plays forever.
void apngbegin(apngwriter &w, int frames, picturearea area);

// Append to out the area of the screen's pixels (SCREENW x SCREENH) as the
// next frame, shown for delayms milliseconds (below 65536). The frames are
// made first but stand after the file's head (apnghead) in the file. False
// when libpng fails.
bool apngframe(apngwriter &w, const uint8_t *pixels, int delayms, std::vector<uint8_t> &out);

// Append to out the file's head, once every frame is made: the header, and
// as its image the area of pixels, the finished picture, which is no frame of
// the animation, so that a reader that does not animate shows it, not the
// nearly black first frame. False when libpng fails.
bool apnghead(apngwriter &w, const uint8_t *pixels, std::vector<uint8_t> &out);

// Append to out the file's end, after the head and every announced frame.
void apngend(std::vector<uint8_t> &out);
