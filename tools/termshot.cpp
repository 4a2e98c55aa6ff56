// termshot: the demo's screen after FRAMES frames, drawn in memory by the
// demo's own frame code (as draxum-render draws it), then sent to the terminal
// this runs in exactly as the terminal view sends a whole picture; it then
// waits until killed, so the terminal can be captured. The 640x480 palette
// indices go to PIXELS, for the original to compare with.
//
// With --cells, the terminal view's cells of a COLS x ROWS terminal after
// each of the frames 0 to LAST instead, a line a frame on standard output,
// each cell two hex digits (the upper half's palette index, then the
// lower's), row by row: what the end-to-end tests hold a terminal's picture
// against.
//
// Usage: termshot FRAMES PIXELS (tools/termshot.py runs it in tmux)
//        termshot --cells COLS ROWS LAST
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

#include "demo/frame.h"
#include "model/bouncingline.h"
#include "platform/graphics.h"
#include "platform/screen.h"
#include "platform/terminal/termfit.h"

namespace {

int cellsofeachframe(int cols, int rows, long last) {
    int driver = VGA, mode = VGAHI;
    initgraph(&driver, &mode, BGIPATH);
    bouncingline first = makefirstline();
    bouncingline second = makesecondline();
    const termfit fit = fitpicture(SCREENW, SCREENH, cols, rows, 2);
    std::vector<uint8_t> box(size_t(fit.width) * size_t(fit.boxrows));
    // The whole terminal: black around the picture's box.
    std::vector<uint8_t> cells(size_t(fit.cols) * size_t(fit.rows), 0);
    std::vector<char> line(2 * cells.size() + 2);
    static const char HEX[] = "0123456789abcdef";
    for (long n = 0; n <= last; n++) {
        if (n > 0) drawframe(first, second);
        shrinkpicture(fit, screenpixels(), box.data());
        for (int r = 0; r < fit.boxrows; r++)
            memcpy(&cells[size_t(fit.boxtop + r) * size_t(fit.cols) + size_t(fit.left)],
                   &box[size_t(r) * size_t(fit.width)], size_t(fit.width));
        for (size_t i = 0; i < cells.size(); i++) {
            line[2 * i] = HEX[cells[i] >> 4];
            line[2 * i + 1] = HEX[cells[i] & 15];
        }
        line[2 * cells.size()] = '\n';
        fwrite(line.data(), 1, 2 * cells.size() + 1, stdout);
    }
    return fflush(stdout) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 5 && strcmp(argv[1], "--cells") == 0)
        return cellsofeachframe(atoi(argv[2]), atoi(argv[3]), atol(argv[4]));
    if (argc != 3) {
        fprintf(stderr, "usage: termshot FRAMES PIXELS\n       termshot --cells COLS ROWS LAST\n");
        return 2;
    }
    const long frames = atol(argv[1]);
    int driver = VGA, mode = VGAHI;
    initgraph(&driver, &mode, BGIPATH);
    bouncingline first = makefirstline();
    bouncingline second = makesecondline();
    for (long i = 0; i < frames; i++) drawframe(first, second);
    FILE *f = fopen(argv[2], "wb");
    if (!f || fwrite(screenpixels(), 1, SCREENW * SCREENH, f) != size_t(SCREENW * SCREENH)) {
        perror(argv[2]);
        return 1;
    }
    fclose(f);

    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) {
        fprintf(stderr, "termshot: standard output is not a terminal\n");
        return 1;
    }
    const termfit fit = fitpicture(SCREENW, SCREENH, ws.ws_col, ws.ws_row, 2);
    std::vector<uint8_t> cells(size_t(fit.width) * size_t(fit.boxrows));
    std::vector<char> out(updatebound(fit));
    termpalette palette;
    termpalettefor(TERMCOLOURS_24BIT, palette);
    shrinkpicture(fit, screenpixels(), cells.data());
    const size_t n = encodeupdate(fit, palette, nullptr, cells.data(), out.data());
    fputs("\x1b[?1049h\x1b[?25l", stdout);
    fwrite(out.data(), 1, n, stdout);
    fflush(stdout);
    for (;;) pause();
}
