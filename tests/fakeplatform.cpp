#include "fakeplatform.h"

#include <cstdio>
#include <stdexcept>
#include <unistd.h>

#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/timing.h"

int demomain();

namespace {

// A runaway loop fails the test instead of hanging it.
constexpr int MAXFRAMES = 100000;

fakescript script;
size_t nextkey;
int frame; // the frame now running; -1 before the first pause
bool graphicsopen, graphicsfailed;
std::vector<std::string> log;
FILE *captured;
long capturedupto;

// Whatever main printed since the last call becomes its own log entry, so
// text and calls keep their order.
void takeoutput() {
    // Standard output's descriptor is a duplicate of captured's, so both share one file offset;
    // after this flush ftell gives the end of what main printed.
    fflush(stdout);
    long end = ftell(captured);
    if (end <= capturedupto) return;
    std::string text(size_t(end - capturedupto), '\0');
    fseek(captured, capturedupto, SEEK_SET);
    size_t got = fread(text.data(), 1, text.size(), captured);
    text.resize(got);
    // Moves the shared offset back to the end, or the next print could land on text already there.
    fseek(captured, end, SEEK_SET);
    capturedupto = end;
    log.push_back("print " + text);
}

void record(const std::string &entry) {
    takeoutput();
    log.push_back(entry);
}

// Looks at the next key alone, so the script must list its keys in frame order.
bool keywaiting() {
    return nextkey < script.keys.size() && script.keys[nextkey].frame <= frame;
}

} // namespace

// The faces' inline halves never take their short way here: each call comes
// to its out-of-line half below and is recorded.
graphicsfast GRAPHICSFAST = {0, 15, 1};
consolefast CONSOLEFAST = {TICKSPERCHECK, 1, 0};
timingfast TIMINGFAST = {1};

void initgraph(int *driver, int *mode, const char *path) {
    record("initgraph " + std::to_string(*driver) + " " + std::to_string(*mode) + " " + path);
    if (script.graphicsfail) {
        graphicsfailed = true;
        *driver = -2;
    } else {
        graphicsopen = true;
    }
}

void setcolorslow(int color) {
    record("setcolor " + std::to_string(color));
    if (graphicsfailed) throw fakeexit{255};
}

void lineslow(int x1, int y1, int x2, int y2) {
    GRAPHICSFAST.lineleft = 1;
    record("line " + std::to_string(x1) + " " + std::to_string(y1) + " " + std::to_string(x2) +
           " " + std::to_string(y2));
}

void closegraph() {
    record("closegraph");
    graphicsopen = false;
}

int getch() {
    if (!keywaiting()) {
        // The demo only reads a key that kbhit announced, or the start key.
        if (frame >= 0) throw std::logic_error("getch with no key waiting");
        if (nextkey >= script.keys.size()) throw std::logic_error("script has no start key");
    }
    unsigned char byte = script.keys[nextkey++].byte;
    record("getch " + std::to_string(byte));
    return byte;
}

int kbhitslow(int) {
    int hit = keywaiting();
    record("kbhit " + std::to_string(hit));
    return hit;
}

void delayslow(unsigned ms) {
    if (++frame > MAXFRAMES) throw std::logic_error("frame loop did not end");
    record("delay " + std::to_string(ms));
}

std::vector<std::string> rundemo(const fakescript &s, int *status) {
    script = s;
    nextkey = 0;
    frame = -1;
    graphicsopen = graphicsfailed = false;
    log.clear();

    fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    captured = tmpfile();
    dup2(fileno(captured), STDOUT_FILENO);
    capturedupto = 0;

    int result;
    try {
        result = demomain();
    } catch (const fakeexit &e) {
        result = e.status;
    }
    // Text printed after the last recorded call has not been logged yet.
    takeoutput();

    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    fclose(captured);
    if (status) *status = result;
    return log;
}
