// DRAXUM: two lines bounce around a 640x480 16-colour screen, change colour
// and leave trails. Digits set the pause between frames; Esc ends it.
#include <cstdint>
#include <cstdio>

#include "demo/frame.h"
#include "demo/speed.h"
#include "model/bouncingline.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/timing.h"

int main() {
    printf("\nDRAXUM - A VGA Demonstration Of Bouncing Lines\n");
    printf("\nFree software under the MIT licence. (c) 2026 the DRAXUM authors.\n");
    printf("\nWHILE RUNNING [1]-FASTEST [0]-SLOWEST {DISPLAY SPEED}\n");
    printf("\nPRESS A KEY TO BEGIN");

    unsigned char key = static_cast<unsigned char>(getch());

    int driver = VGA;
    int mode = VGAHI;
    initgraph(&driver, &mode, BGIPATH);

    bouncingline firstline = makefirstline();
    bouncingline secondline = makesecondline();
    uint16_t framedelay = 0;

    while (key != 27) {
        delay(framedelay);
        drawframe(firstline, secondline);
        if (kbhit()) {
            key = static_cast<unsigned char>(getch());
            setspeed(key, framedelay);
        }
    }

    closegraph();
    return 0;
}
