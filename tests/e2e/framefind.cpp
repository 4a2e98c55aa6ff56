// Which frame a picture is: framefind SCREEN LAST reads 640x480 palette
// indices (a shot of the window, unscaled and mapped back to the palette)
// and draws the demo's own frames in memory, printing the first count of
// frames n <= LAST after which the screen is exactly that picture, or
// "none". For the end-to-end checks that the window never shows a mix of two
// moments, even at full speed, where frames come millions a second.
//
// After each frame only the bands of rows it changed are compared again, so a
// frame costs about what drawing it does.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "demo/frame.h"
#include "model/bouncingline.h"
#include "platform/graphics.h"
#include "platform/screen.h"

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: framefind SCREEN LAST\n");
        return 2;
    }
    std::vector<uint8_t> want(SCREENW * SCREENH);
    FILE *f = fopen(argv[1], "rb");
    if (!f || fread(want.data(), 1, want.size(), f) != want.size()) {
        fprintf(stderr, "framefind: cannot read %s\n", argv[1]);
        return 2;
    }
    fclose(f);
    const long last = atol(argv[2]);
    int driver = VGA, mode = VGAHI;
    initgraph(&driver, &mode, BGIPATH);
    bouncingline first = makefirstline(), second = makesecondline();
    constexpr size_t BAND = size_t(SCREENBANDROWS) * SCREENW;
    auto differs = [&](int b) {
        return memcmp(screenpixels() + b * BAND, want.data() + b * BAND, BAND) != 0;
    };
    uint64_t wrong = 0; // bands that differ now
    screentakebands();
    for (int b = 0; b < SCREENBANDS; b++)
        if (differs(b)) wrong |= uint64_t{1} << b;
    for (long n = 0;; n++) {
        if (!wrong) {
            printf("%ld\n", n);
            return 0;
        }
        if (n == last) break;
        drawframe(first, second);
        for (uint64_t bands = screentakebands(); bands; bands &= bands - 1) {
            const int b = __builtin_ctzll(bands);
            const uint64_t bit = uint64_t{1} << b;
            wrong = differs(b) ? wrong | bit : wrong & ~bit;
        }
    }
    printf("none\n");
    return 0;
}
