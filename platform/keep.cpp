#include "platform/keep.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/console.h"
#include "platform/keeping.h"
#include "platform/parts.h"
#include "platform/pngfile.h"
#include "platform/screen.h"

namespace {

struct keepstate {
    bool counting;
    bool wanted;      // frames are counted in CONSOLEFAST, by kbhit's inline half
    std::string held; // lines for standard error, until the picture is off the terminal
    bool linebegun;   // a line of ours ended the prompt's
};

keepstate K;

void write(const std::string &lines) {
    if (!K.linebegun && keepafterprompt()) {
        fputs("\n", stderr);
        // The way out need not end the prompt's line now.
        if (SESSION) SESSION->notelinestart();
        K.linebegun = true;
    }
    fputs(lines.c_str(), stderr);
    fflush(stderr);
}

void say(const std::string &line) {
    if (keepquiet())
        K.held += line;
    else
        write(line);
}

void keep() {
    K.wanted = false;
    std::string path;
    if (!keepfolder(path)) return;
    path += keepname(CONSOLEFAST.frames);
    std::vector<uint8_t> png;
    pngindexed(screenpixels(), SCREENW, SCREENW, SCREENH, PALETTE, NCOLORS, png);
    const char *problem = nullptr;
    FILE *file = keepfopen(path);
    if (!file) {
        problem = strerror(errno);
    } else {
        const bool written = fwrite(png.data(), 1, png.size(), file) == png.size();
        if (!written) problem = strerror(errno);
        if (fclose(file) != 0 && !problem) problem = strerror(errno);
    }
    if (problem)
        say("draxum: cannot save the picture as " + path + ": " + problem + "\n");
    else
        say("draxum: picture saved as " + path + "\n");
}

} // namespace

void keepstart() {
    K.counting = true;
    K.wanted = false;
    CONSOLEFAST.frames = 0;
}

void keepstop() {
    K.counting = false;
    K.wanted = false;
    if (K.held.empty()) return;
    write(K.held);
    K.held.clear();
}

void keepwant() {
    if (K.counting) K.wanted = true;
}

void keepframe() {
    ++CONSOLEFAST.frames;
    if (K.wanted) [[unlikely]]
        keep();
}
