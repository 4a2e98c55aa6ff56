// termshot: the demo's screen after FRAMES frames, drawn in memory by the
// demo's own frame code (as draxum-render draws it), then sent to the terminal
// this runs in exactly as the terminal view sends a whole picture; it then
// waits until killed, so the terminal can be captured. The 640x480 palette
// indices go to PIXELS, for the original to compare with.
//
// Usage: termshot FRAMES PIXELS (tools/termshot.py runs it in tmux)
#include <cstdio>
#include <cstdlib>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

#include "demo/frame.h"
#include "model/bouncingline.h"
#include "platform/graphics.h"
#include "platform/screen.h"
#include "platform/terminal/termfit.h"

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: termshot FRAMES PIXELS\n");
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
    const termfit fit = fitpicture(SCREENW, SCREENH, ws.ws_col, ws.ws_row);
    std::vector<uint8_t> cells(size_t(fit.cols) * fit.rows);
    std::vector<char> out(updatebound(fit));
    shrinkpicture(fit, screenpixels(), cells.data());
    const size_t n = encodeupdate(fit, nullptr, cells.data(), out.data());
    fputs("\x1b[?1049h\x1b[?25l", stdout);
    fwrite(out.data(), 1, n, stdout);
    fflush(stdout);
    for (;;) pause();
}
