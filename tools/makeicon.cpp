// makeicon: the program's icon, drawn by the screen's own line raster at
// each size it is shown at, so that a few bold lines read at 16 pixels as at
// 256: a fan of the demo's colours on black. It writes the icons into the
// source tree (the desktop's PNGs, the Windows icon, the window's table), or
// with --check says which of them differ from what it draws.
//   makeicon SOURCEDIR            write them
//   makeicon --check SOURCEDIR    compare; status 1 when any differs
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/pngfile.h"
#include "platform/screen.h"

namespace {

// The sizes the desktop asks for, smallest first; the window takes one.
constexpr int SIZES[] = {16, 22, 24, 32, 48, 64, 128, 256};
constexpr int WINDOWSIZE = 48;
// The Windows icon's sizes: Explorer's and the taskbar's.
constexpr int ICOSIZES[] = {16, 24, 32, 48, 64, 256};

// A line of the design, its ends as fractions of the icon's side.
struct iconline {
    double x1, y1, x2, y2;
    int colour;
};

// From one corner, fanning out evenly as the demo's trails do, in the
// brightest colours of the palette, each reading apart from the next and
// from the black: light red, yellow, light green, light cyan, light magenta.
constexpr iconline DESIGN[] = {
    {0.08, 0.92, 0.26, 0.08, 12}, {0.08, 0.92, 0.55, 0.08, 14}, {0.08, 0.92, 0.92, 0.08, 10},
    {0.08, 0.92, 0.92, 0.45, 11}, {0.08, 0.92, 0.92, 0.74, 13},
};

// How many pixels across a line is at a size: bold at every size.
int thickness(int size) {
    return size <= 24 ? 2 : int(std::lround(size / 12.0));
}

// A line of the design at a size: its ends in pixels, whether it runs more
// across than up, and the first and last of its copies across the other
// axis, side by side and centred on it.
struct placedline {
    int x1, y1, x2, y2;
    bool flat;
    int first, last;
};

placedline place(const iconline &l, int size) {
    const double span = size - 1;
    placedline p;
    p.x1 = int(std::lround(l.x1 * span));
    p.y1 = int(std::lround(l.y1 * span));
    p.x2 = int(std::lround(l.x2 * span));
    p.y2 = int(std::lround(l.y2 * span));
    p.flat = std::abs(p.x2 - p.x1) >= std::abs(p.y2 - p.y1);
    p.first = -(thickness(size) - 1) / 2;
    p.last = p.first + thickness(size) - 1;
    return p;
}

// The icon at size, as palette indices, drawn on the screen's top left.
std::vector<uint8_t> draw(int size) {
    clearscreen();
    for (const iconline &l : DESIGN) {
        const placedline p = place(l, size);
        for (int off = p.first; off <= p.last; ++off) {
            if (p.flat)
                drawline(p.x1, p.y1 + off, p.x2, p.y2 + off, l.colour);
            else
                drawline(p.x1 + off, p.y1, p.x2 + off, p.y2, l.colour);
        }
    }
    std::vector<uint8_t> icon(size_t(size) * size_t(size));
    for (int y = 0; y < size; ++y)
        memcpy(icon.data() + size_t(y) * size_t(size), screenpixels() + y * SCREENW, size_t(size));
    return icon;
}

std::vector<uint8_t> png(int size) {
    std::vector<uint8_t> out;
    pngindexed(draw(size).data(), size, size, size, PALETTE, NCOLORS, out);
    return out;
}

void put16le(std::vector<uint8_t> &out, unsigned v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put32le(std::vector<uint8_t> &out, uint32_t v) {
    put16le(out, v & 0xFFFF);
    put16le(out, v >> 16);
}

// One image of a Windows icon: a 32-bit bitmap, bottom row first, and its
// mask (all shown); the biggest as a PNG, as Windows takes it.
std::vector<uint8_t> icoimage(int size) {
    if (size >= 256) return png(size);
    const std::vector<uint8_t> icon = draw(size);
    std::vector<uint8_t> out;
    const uint32_t maskrow = uint32_t((size + 31) / 32 * 4);
    put32le(out, 40);
    put32le(out, uint32_t(size));
    put32le(out, uint32_t(2 * size)); // the bitmap and its mask
    put16le(out, 1);
    put16le(out, 32);
    put32le(out, 0);
    put32le(out, uint32_t(size * size * 4) + maskrow * uint32_t(size));
    for (int i = 0; i < 4; ++i) put32le(out, 0);
    for (int y = size - 1; y >= 0; --y)
        for (int x = 0; x < size; ++x) {
            const rgb c = PALETTE[icon[size_t(y) * size_t(size) + size_t(x)]];
            out.insert(out.end(), {c.b, c.g, c.r, 255});
        }
    out.insert(out.end(), size_t(maskrow) * size_t(size), 0);
    return out;
}

std::vector<uint8_t> ico() {
    std::vector<std::vector<uint8_t>> images;
    for (int size : ICOSIZES) images.push_back(icoimage(size));
    std::vector<uint8_t> out;
    const size_t n = images.size();
    put16le(out, 0);
    put16le(out, 1); // an icon
    put16le(out, unsigned(n));
    uint32_t at = uint32_t(6 + 16 * n);
    for (size_t i = 0; i < n; ++i) {
        const int size = ICOSIZES[i];
        out.push_back(uint8_t(size >= 256 ? 0 : size)); // 0 stands for 256
        out.push_back(uint8_t(size >= 256 ? 0 : size));
        out.push_back(0); // no palette
        out.push_back(0);
        put16le(out, 1);
        put16le(out, 32);
        put32le(out, uint32_t(images[i].size()));
        put32le(out, at);
        at += uint32_t(images[i].size());
    }
    for (const auto &image : images) out.insert(out.end(), image.begin(), image.end());
    return out;
}

// The window's icon as a table of palette indices, a row a string of hex
// digits, and the palette as 0xRRGGBB.
std::vector<uint8_t> windowtable() {
    const std::vector<uint8_t> icon = draw(WINDOWSIZE);
    std::string text = "// The window's icon, written by tools/makeicon: do not edit. Each row of\n"
                       "// the picture is a string, a hex digit a pixel: its palette index.\n"
                       "#pragma once\n\n";
    text += "constexpr int ICONSIZE = " + std::to_string(WINDOWSIZE) + ";\n\n";
    text += "// clang-format off\nconstexpr const char *ICONROWS[ICONSIZE] = {\n";
    for (int y = 0; y < WINDOWSIZE; ++y) {
        text += "    \"";
        for (int x = 0; x < WINDOWSIZE; ++x)
            text += "0123456789abcdef"[icon[size_t(y) * WINDOWSIZE + size_t(x)]];
        text += "\",\n";
    }
    text += "};\n// clang-format on\n";
    return {text.begin(), text.end()};
}

// The same lines as shapes, for a desktop that scales its icons: each the
// band its copies cover at 256 pixels, through pixel centres.
std::vector<uint8_t> svg() {
    constexpr int SIZE = 256;
    std::string text = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
                       "viewBox=\"0 0 256 256\">\n<rect width=\"256\" height=\"256\" "
                       "fill=\"#000000\"/>\n";
    for (const iconline &l : DESIGN) {
        const placedline p = place(l, SIZE);
        const double lo = p.first - 0.5, hi = p.last + 0.5;
        // Each end half a pixel further along the line, as its pixels reach.
        const double dx = p.x2 - p.x1, dy = p.y2 - p.y1;
        const double major = p.flat ? std::abs(dx) : std::abs(dy);
        const double ex = 0.5 * dx / major, ey = 0.5 * dy / major;
        const double ax = p.x1 + 0.5 - ex, ay = p.y1 + 0.5 - ey;
        const double bx = p.x2 + 0.5 + ex, by = p.y2 + 0.5 + ey;
        const double ox = p.flat ? 0 : 1, oy = p.flat ? 1 : 0;
        const double corners[4][2] = {{ax + ox * lo, ay + oy * lo},
                                      {bx + ox * lo, by + oy * lo},
                                      {bx + ox * hi, by + oy * hi},
                                      {ax + ox * hi, ay + oy * hi}};
        char colour[8];
        snprintf(colour, sizeof colour, "#%02X%02X%02X", PALETTE[l.colour].r, PALETTE[l.colour].g,
                 PALETTE[l.colour].b);
        text += "<polygon fill=\"" + std::string(colour) + "\" points=\"";
        for (int i = 0; i < 4; ++i) {
            char point[48];
            snprintf(point, sizeof point, "%s%g,%g", i ? " " : "", corners[i][0], corners[i][1]);
            text += point;
        }
        text += "\"/>\n";
    }
    text += "</svg>\n";
    return {text.begin(), text.end()};
}

struct output {
    std::string path;
    std::vector<uint8_t> bytes;
};

std::vector<output> outputs(const std::string &src) {
    std::vector<output> all;
    for (int size : SIZES)
        all.push_back({src + "/packaging/icons/" + std::to_string(size) + ".png", png(size)});
    all.push_back({src + "/packaging/icons/scalable.svg", svg()});
    all.push_back({src + "/packaging/icons/draxum.ico", ico()});
    all.push_back({src + "/platform/window/icontable.h", windowtable()});
    return all;
}

std::vector<uint8_t> readfile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

int main(int argc, char **argv) {
    const bool check = argc == 3 && strcmp(argv[1], "--check") == 0;
    if (argc != 2 && !check) {
        fprintf(stderr, "usage: makeicon [--check] SOURCEDIR\n");
        return 2;
    }
    int differ = 0;
    for (const output &o : outputs(argv[argc - 1])) {
        if (check) {
            if (readfile(o.path) != o.bytes) {
                fprintf(stderr, "makeicon: %s is not what makeicon draws\n", o.path.c_str());
                ++differ;
            }
            continue;
        }
        std::ofstream out(o.path, std::ios::binary);
        out.write(reinterpret_cast<const char *>(o.bytes.data()), std::streamsize(o.bytes.size()));
        if (!out.flush()) {
            fprintf(stderr, "makeicon: cannot write %s\n", o.path.c_str());
            return 1;
        }
    }
    return differ ? 1 : 0;
}
