// Which frame a picture is: framefind SCREEN LAST reads 640x480 palette
// indices (a shot of the window, unscaled and mapped back to the palette)
// and draws the demo's own frames in memory, printing the first count of
// frames n <= LAST after which the screen is exactly that picture, or
// "none". framefind SCREEN LAST UNIT takes a picture shrunk for a small
// window instead, 4*UNIT x 3*UNIT (platform/windowfit.h), held against the
// screen as the shrink samples it. For the end-to-end checks that the window never shows a mix of
// two moments, even at full speed, where frames come millions a second.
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
#include "platform/windowfit.h"

namespace {

// The picture shrunk to unit: the screen rows and columns it samples.
struct shrunk {
    int unit, w, h;
    std::vector<int> rows, cols;
};

// Shrunk row j as the screen shows it now.
bool rowmatches(const shrunk &k, const std::vector<uint8_t> &want, int j) {
    const uint8_t *row = screenpixels() + k.rows[j] * SCREENW;
    for (int i = 0; i < k.w; i++)
        if (row[k.cols[i]] != want[size_t(j) * k.w + i]) return false;
    return true;
}

int findshrunk(const std::vector<uint8_t> &want, long last, int unit) {
    shrunk k{unit, 4 * unit, 3 * unit, {}, {}};
    for (int j = 0; j < k.h; j++) k.rows.push_back(shrinksample(j, unit));
    for (int i = 0; i < k.w; i++) k.cols.push_back(shrinksample(i, unit));
    bouncingline first = makefirstline(), second = makesecondline();
    std::vector<bool> wrong(size_t(k.h));
    int nwrong = 0;
    for (int j = 0; j < k.h; j++) nwrong += (wrong[j] = !rowmatches(k, want, j));
    screentakebands();
    for (long n = 0;; n++) {
        if (!nwrong) {
            printf("%ld\n", n);
            return 0;
        }
        if (n == last) break;
        drawframe(first, second);
        const uint64_t bands = screentakebands();
        for (int j = 0; j < k.h; j++) {
            if (!(bands >> (k.rows[j] / SCREENBANDROWS) & 1)) continue;
            const bool now = !rowmatches(k, want, j);
            nwrong += int(now) - int(wrong[j]);
            wrong[j] = now;
        }
    }
    printf("none\n");
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3 && argc != 4) {
        fprintf(stderr, "usage: framefind SCREEN LAST [UNIT]\n");
        return 2;
    }
    const int unit = argc == 4 ? atoi(argv[3]) : 0;
    if (argc == 4 && (unit < 1 || unit >= SCREENW / 4)) {
        fprintf(stderr, "framefind: UNIT is 1 to %d\n", SCREENW / 4 - 1);
        return 2;
    }
    std::vector<uint8_t> want(unit ? size_t(12) * unit * unit : size_t(SCREENW) * SCREENH);
    FILE *f = fopen(argv[1], "rb");
    if (!f || fread(want.data(), 1, want.size(), f) != want.size()) {
        fprintf(stderr, "framefind: cannot read %s\n", argv[1]);
        return 2;
    }
    fclose(f);
    const long last = atol(argv[2]);
    int driver = VGA, mode = VGAHI;
    initgraph(&driver, &mode, BGIPATH);
    if (unit) return findshrunk(want, last, unit);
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
