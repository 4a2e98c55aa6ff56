// PNG through libpng, into memory. The preview's frames are each encoded by
// libpng as a PNG of their own and re-wrapped: libpng 1.6 writes no APNG, but
// an APNG frame's data is exactly a PNG's image data under another chunk name.
#include "render/picture.h"

#include <csetjmp>
#include <cstring>
#include <png.h>
#include <zlib.h>

#include "platform/screen.h"

namespace {

constexpr size_t SIGNATURE = 8;

// Where libpng's bytes go; a failed append is reported at the end, as the
// write callback has no way to stop libpng short of a longjmp.
struct pngsink {
    std::vector<uint8_t> *out;
    bool failed;
};

void appendbytes(png_structp png, png_bytep data, size_t length) {
    auto *sink = static_cast<pngsink *>(png_get_io_ptr(png));
    try {
        sink->out->insert(sink->out->end(), data, data + length);
    } catch (...) {
        sink->failed = true;
    }
}

void flushnothing(png_structp) {}

// libpng's own messages stay off standard error; the caller reports.
void silenterror(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void silentwarning(png_structp, png_const_charp) {}

void put16(std::vector<uint8_t> &out, uint32_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void put32(std::vector<uint8_t> &out, uint32_t v) {
    put16(out, v >> 16);
    put16(out, v & 0xFFFF);
}

uint32_t get32(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// A chunk is its length, its type, its data and the CRC of type and data.
size_t beginchunk(std::vector<uint8_t> &out, const char *type) {
    const size_t at = out.size();
    put32(out, 0);
    out.insert(out.end(), type, type + 4);
    return at;
}

void endchunk(std::vector<uint8_t> &out, size_t at) {
    const size_t length = out.size() - at - 8;
    for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(length >> (24 - 8 * i));
    put32(out, uint32_t(crc32(0, out.data() + at + 4, uInt(length + 4))));
}

// The smallest box around every pixel that differs between was (w x h, rows
// w apart) and now (rows stride apart), as [left, right) x [top, bottom); a
// 1x1 box at the origin when none does, as a frame must hold at least one
// pixel.
void changedbox(const uint8_t *was, const uint8_t *now, int stride, int w, int h, int &left,
                int &top, int &right, int &bottom) {
    left = w;
    right = 0;
    top = -1;
    bottom = 0;
    for (int y = 0; y < h; ++y) {
        int first, last;
        if (!changedspan(now + ptrdiff_t(y) * stride, was + ptrdiff_t(y) * w, w, first, last))
            continue;
        if (top < 0) top = y;
        bottom = y + 1;
        if (first < left) left = first;
        if (last + 1 > right) right = last + 1;
    }
    if (top < 0) {
        left = 0;
        top = 0;
        right = 1;
        bottom = 1;
    }
}

// One PNG of palette indices: 4 bits a pixel in the 16 colours, or with clear
// set 8 bits a pixel in the 16 colours and CLEAR; each pixel a scale x scale
// block. A scaled row is made once and written scale times, so memory stays
// one row whatever the scale.
bool encodeindexed(const uint8_t *pixels, int stride, int w, int h, int scale, bool clear,
                   std::vector<uint8_t> &out) {
    pngsink sink = {&out, false};
    png_color palette[NCOLORS + 1];
    for (int i = 0; i < NCOLORS; ++i) palette[i] = {PALETTE[i].r, PALETTE[i].g, PALETTE[i].b};
    palette[CLEAR] = {0, 0, 0};
    png_byte alpha[NCOLORS + 1];
    memset(alpha, 255, sizeof alpha);
    alpha[CLEAR] = 0;

    std::vector<uint8_t> scaled;
    try {
        if (scale > 1) scaled.resize(size_t(w) * size_t(scale));
    } catch (...) {
        return false;
    }
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, silenterror, silentwarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &sink, appendbytes, flushnothing);
    png_set_IHDR(png, info, png_uint_32(w * scale), png_uint_32(h * scale), clear ? 8 : 4,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette, clear ? NCOLORS + 1 : NCOLORS);
    if (clear) png_set_tRNS(png, info, alpha, NCOLORS + 1, nullptr);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    png_set_packing(png); // one index a byte in, two a byte in a 4-bit file
    for (int y = 0; y < h; ++y) {
        const uint8_t *row = pixels + ptrdiff_t(y) * stride;
        if (scale > 1) {
            uint8_t *to = scaled.data();
            for (int x = 0; x < w; ++x, to += scale) memset(to, row[x], size_t(scale));
            row = scaled.data();
        }
        for (int i = 0; i < scale; ++i) png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return !sink.failed;
}

} // namespace

bool encodepng(const uint8_t *pixels, int stride, int w, int h, int scale,
               std::vector<uint8_t> &out) {
    return encodeindexed(pixels, stride, w, h, scale, false, out);
}

void apngbegin(apngwriter &w, int frames, picturearea area) {
    w.area = area;
    w.frames = frames;
    w.written = 0;
    w.sequence = 0;
    w.last.assign(size_t(area.w) * size_t(area.h), 0);
}

bool apngframe(apngwriter &w, const uint8_t *pixels, int delayms, std::vector<uint8_t> &out) {
    // The first frame is the whole area, later ones the box of what changed.
    const picturearea a = w.area;
    const uint8_t *now = pixels + ptrdiff_t(a.y) * SCREENW + a.x;
    w.png.clear();
    int left = 0, top = 0, right = a.w, bottom = a.h;
    bool encoded;
    if (w.written == 0) {
        encoded = encodeindexed(now, SCREENW, a.w, a.h, a.scale, true, w.png);
    } else {
        changedbox(w.last.data(), now, SCREENW, a.w, a.h, left, top, right, bottom);
        const int bw = right - left;
        w.box.resize(size_t(bw) * size_t(bottom - top));
        for (int y = top; y < bottom; ++y) {
            const uint8_t *was = w.last.data() + ptrdiff_t(y) * a.w;
            const uint8_t *row = now + ptrdiff_t(y) * SCREENW;
            uint8_t *to = w.box.data() + ptrdiff_t(y - top) * bw;
            for (int x = left; x < right; ++x) to[x - left] = row[x] == was[x] ? CLEAR : row[x];
        }
        encoded = encodeindexed(w.box.data(), bw, bw, bottom - top, a.scale, true, w.png);
    }
    if (!encoded) return false;

    const uint8_t *png = w.png.data();
    size_t at = SIGNATURE;
    const size_t fctl = beginchunk(out, "fcTL");
    put32(out, w.sequence++);
    put32(out, uint32_t((right - left) * a.scale));
    put32(out, uint32_t((bottom - top) * a.scale));
    put32(out, uint32_t(left * a.scale));
    put32(out, uint32_t(top * a.scale));
    put16(out, uint32_t(delayms));
    put16(out, 1000);
    out.push_back(0);                      // leave the frame in place for the next one
    out.push_back(w.written == 0 ? 0 : 1); // later frames: CLEAR shows the last one through
    endchunk(out, fctl);

    for (; at + 12 <= w.png.size(); at += 12 + get32(png + at)) {
        const uint32_t length = get32(png + at);
        if (memcmp(png + at + 4, "IDAT", 4) != 0) continue;
        const size_t fdat = beginchunk(out, "fdAT");
        put32(out, w.sequence++);
        out.insert(out.end(), png + at + 8, png + at + 8 + length);
        endchunk(out, fdat);
    }

    for (int y = 0; y < a.h; ++y)
        memcpy(w.last.data() + ptrdiff_t(y) * a.w, now + ptrdiff_t(y) * SCREENW, size_t(a.w));
    ++w.written;
    return true;
}

bool apnghead(apngwriter &w, const uint8_t *pixels, std::vector<uint8_t> &out) {
    // The frames' format (8 bits, CLEAR in the palette), as the header is
    // theirs too.
    const picturearea a = w.area;
    w.png.clear();
    if (!encodeindexed(pixels + ptrdiff_t(a.y) * SCREENW + a.x, SCREENW, a.w, a.h, a.scale, true,
                       w.png))
        return false;
    // Signature, header, palette and transparency as they are; the
    // animation's header; then the image, with no fcTL before it.
    const uint8_t *png = w.png.data();
    size_t at = SIGNATURE;
    while (memcmp(png + at + 4, "IDAT", 4) != 0) at += 12 + get32(png + at);
    out.insert(out.end(), png, png + at);
    const size_t actl = beginchunk(out, "acTL");
    put32(out, uint32_t(w.frames));
    put32(out, 0); // play forever
    endchunk(out, actl);
    for (; at + 12 <= w.png.size(); at += 12 + get32(png + at))
        if (memcmp(png + at + 4, "IDAT", 4) == 0)
            out.insert(out.end(), png + at, png + at + 12 + get32(png + at));
    return true;
}

void apngend(std::vector<uint8_t> &out) {
    endchunk(out, beginchunk(out, "IEND"));
}
