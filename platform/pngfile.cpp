/*
 * Appends a whole PNG to out, keeping what it already held: signature, then header, palette, image
 * data and end chunks, in that order. The pixels are first packed into raw as filtered rows, then
 * wrapped in a zlib stream in z, because a chunk's length goes out ahead of its data.
 */
#include "platform/pngfile.h"

#include <cstddef>
#include <cstring>

namespace {

// The one deflate block's largest stored length.
constexpr uint32_t STOREDMAX = 65535;

// entries[n] is the remainder for the single byte n, low bit first, worked out at compile time:
// 128 shifts down to 1 in seven rounds and the eighth makes it 0xEDB88320.
struct crctable {
    uint32_t entries[256];
    constexpr crctable() : entries() {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
    }
};

constexpr crctable CRC;

uint32_t crc32of(const uint8_t *p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) c = CRC.entries[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void put32(std::vector<uint8_t> &out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

// A chunk: length, type, data, and the CRC of type and data.
void chunk(std::vector<uint8_t> &out, const char *type, const uint8_t *data, size_t n) {
    put32(out, uint32_t(n));
    // An offset, not a pointer, as the inserts below may move the buffer.
    const size_t at = out.size();
    out.insert(out.end(), type, type + 4);
    if (n) out.insert(out.end(), data, data + n);
    put32(out, crc32of(out.data() + at, n + 4));
}

} // namespace

void pngindexed(const uint8_t *pixels, int stride, int w, int h, const rgb *palette, int ncolors,
                std::vector<uint8_t> &out) {
    static const uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.insert(out.end(), SIGNATURE, SIGNATURE + 8);
    const int depth = ncolors <= 16 ? 4 : 8;

    std::vector<uint8_t> header;
    put32(header, uint32_t(w));
    put32(header, uint32_t(h));
    const uint8_t rest[] = {uint8_t(depth), 3, 0, 0, 0}; // palette; deflate, no interlace
    header.insert(header.end(), rest, rest + sizeof rest);
    chunk(out, "IHDR", header.data(), header.size());

    std::vector<uint8_t> colours;
    for (int i = 0; i < ncolors; ++i) {
        colours.push_back(palette[i].r);
        colours.push_back(palette[i].g);
        colours.push_back(palette[i].b);
    }
    chunk(out, "PLTE", colours.data(), colours.size());

    // The rows as the image data has them: filter type 0, then the indices,
    // two a byte at 4 bits, the left one in the high half.
    const size_t rowbytes = depth == 4 ? size_t(w + 1) / 2 : size_t(w);
    // The zero fill supplies each row's filter byte and the clear halves the |= below needs.
    std::vector<uint8_t> raw((rowbytes + 1) * size_t(h), 0);
    for (int y = 0; y < h; ++y) {
        const uint8_t *row = pixels + ptrdiff_t(y) * stride;
        uint8_t *to = raw.data() + (rowbytes + 1) * size_t(y) + 1;
        if (depth == 8) {
            memcpy(to, row, size_t(w));
            continue;
        }
        // Indices 3 and 10 pack to 0x3A; at an odd width the last low half stays 0.
        for (int x = 0; x < w; ++x) to[x / 2] |= uint8_t((row[x] & 15) << (x % 2 ? 0 : 4));
    }

    // A zlib stream of stored blocks, and its Adler-32.
    std::vector<uint8_t> z = {0x78, 0x01};
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        // Reduced at every byte, so both sums fit the 16-bit halves joined below.
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    size_t at = 0;
    // Runs at least once, so an empty raw still gets its final block.
    do {
        const uint32_t n = uint32_t(raw.size() - at < STOREDMAX ? raw.size() - at : STOREDMAX);
        z.push_back(at + n == raw.size() ? 1 : 0);
        // The length, then its complement, low byte first, unlike put32. At 640 x 480 in 16
        // colours raw is 321 * 480 = 154080 bytes: blocks of 65535, 65535 and 23010, the last
        // one's length bytes E2 59 1D A6.
        z.push_back(uint8_t(n));
        z.push_back(uint8_t(n >> 8));
        z.push_back(uint8_t(~n));
        z.push_back(uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + ptrdiff_t(at), raw.begin() + ptrdiff_t(at + n));
        at += n;
    } while (at < raw.size());
    put32(z, b << 16 | a);
    chunk(out, "IDAT", z.data(), z.size());
    chunk(out, "IEND", nullptr, 0);
}
