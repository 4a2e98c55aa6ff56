// Which frame a picture is: framefind SCREEN LAST reads 640x480 palette
// indices (a shot of the window, unscaled and mapped back to the palette)
// and draws the demo's own frames in memory, printing the first count of
// frames n <= LAST after which the screen is exactly that picture, or
// "none". framefind SCREEN LAST UNIT takes a picture shrunk for a small
// window instead, 4*UNIT x 3*UNIT (platform/windowfit.h), held against the
// screen as the shrink samples it. framefind SHOT LAST fill W H takes the
// area of a filled window instead, W x H pixels of 3 bytes (r, g, b), held
// against the screen through the sharp filter (fillwindow, sharprow) within
// FILLTOL a channel: the server's bilinear weights are coarser than ours.
// For the end-to-end checks that the window never shows a mix of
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

// A blend's weight a step off in 128ths (pixman's) moves a channel by at
// most 2; a picture left unsmoothed, or off by a pixel, by tens.
constexpr int FILLTOL = 6;

int findfill(const char *path, long last, int w, int h) {
    const fillfit k = fillwindow(w, h);
    if (k.w != w || k.h != h) {
        fprintf(stderr, "framefind: %dx%d is not a fill's area\n", w, h);
        return 2;
    }
    std::vector<uint8_t> want(size_t(w) * h * 3);
    FILE *f = fopen(path, "rb");
    if (!f || fread(want.data(), 1, want.size(), f) != want.size()) {
        fprintf(stderr, "framefind: cannot read %s\n", path);
        return 2;
    }
    fclose(f);
    std::vector<sharptap> rows(static_cast<size_t>(h)), cols(static_cast<size_t>(w));
    sharptaps(SCREENH, k.up, h, rows.data());
    sharptaps(SCREENW, k.up, w, cols.data());
    std::vector<uint32_t> out(static_cast<size_t>(w));
    auto wrongrow = [&](int j) {
        sharprow(screenpixels(), rows[size_t(j)], cols.data(), w, out.data());
        const uint8_t *got = want.data() + size_t(j) * w * 3;
        for (int i = 0; i < w; i++)
            for (int c = 0; c < 3; c++)
                if (abs(int(out[size_t(i)] >> (16 - 8 * c) & 0xFF) - got[3 * i + c]) > FILLTOL)
                    return true;
        return false;
    };
    bouncingline first = makefirstline(), second = makesecondline();
    std::vector<bool> wrong(static_cast<size_t>(h));
    int nwrong = 0;
    for (int j = 0; j < h; j++) nwrong += (wrong[size_t(j)] = wrongrow(j));
    screentakebands();
    for (long n = 0;; n++) {
        if (!nwrong) {
            printf("%ld\n", n);
            return 0;
        }
        if (n == last) break;
        drawframe(first, second);
        eachbandrun(screentakebands(), [&](int a, int b) {
            int from, to;
            filloutrange(a, b, SCREENH, k.up, h, &from, &to);
            for (int j = from; j < to; j++) {
                const bool now = wrongrow(j);
                nwrong += int(now) - int(wrong[size_t(j)]);
                wrong[size_t(j)] = now;
            }
        });
    }
    printf("none\n");
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 6 && strcmp(argv[3], "fill") == 0) {
        int driver = VGA, mode = VGAHI;
        initgraph(&driver, &mode, BGIPATH);
        return findfill(argv[1], atol(argv[2]), atoi(argv[4]), atoi(argv[5]));
    }
    if (argc != 3 && argc != 4) {
        fprintf(stderr, "usage: framefind SCREEN LAST [UNIT]\n"
                        "       framefind SHOT LAST fill W H\n");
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
