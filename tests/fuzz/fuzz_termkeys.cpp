// The terminal key decoder on any byte stream, cut into reads at any points,
// with any pauses between them and with or without timeout calls of its own.
// It must never crash, never give more bytes than its bounds allow, and never
// lose, invent or reorder an Esc key.
//
// What "Esc comes out as 27, in order" means here:
// - no Esc key (a 27 by itself, not the scan code of an extended key) comes
//   out that was not fed, nor in the very call that fed it: after every call,
//   the Esc keys given so far are no more than the 27s fed before that call's
//   byte;
// - an Esc that starts afresh (fed between sequences, or ending one it cannot
//   go on with) is the Esc key once what follows cannot make it a sequence or
//   an Alt key: a pause of TERMESCNS (a timeout, or the next byte that late)
//   or another Esc. Then the very next call gives 27 first, ahead of any byte
//   of what followed; nothing fed before it is still held, so everything
//   before it has come out already;
// - such an Esc followed at once by a byte that starts no sequence is that
//   key with Alt: no 27 comes out for it, but the key's Alt bytes (or the key
//   alone, where it has no Alt code);
// - such an Esc followed at once by '[' or 'O' and then by nothing that can go
//   on with a control sequence (a pause, or a byte outside 0x20-0x7e) was
//   typed as Alt and that key: the next call gives its bytes first.
// Pauses too short to settle anything must not matter, and neither must the
// timeout calls: the same bytes at the same times fed with no timeout calls,
// or with every pause shortened to 0 or TERMESCNS as it is below or not,
// give the same bytes.
//
// Input: the bytes to feed are taken from the front; from the back, two bytes
// for each read: its length (1-16), the pause before it, and what timeout
// call comes before it.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "platform/keymap.h"
#include "platform/terminal/termkeys.h"

namespace {

constexpr unsigned char ESC = 27;
constexpr unsigned char DEL = 127;

constexpr int64_t PAUSES[] = {
    0, 1, NS_PER_MS, TERMESCNS - 1, TERMESCNS, TERMESCNS + 1, 10 * TERMESCNS, 1000 * NS_PER_MS,
};
constexpr int64_t STARTS[] = {0, 123456789, int64_t{1} << 62};

enum { NOTIMEOUT, TIMEOUTATREAD, TIMEOUTATDEADLINE, TIMEOUTEARLY };

void fail(const char *what) {
    fprintf(stderr, "decoder: %s\n", what);
    abort();
}

void expect(bool ok, const char *what) {
    if (!ok) fail(what);
}

// The bytes of Alt and the key that types b.
std::vector<unsigned char> withalt(unsigned char b) {
    unsigned char out[2];
    int n = altkeybytes(b, out);
    return n ? std::vector<unsigned char>(out, out + n) : std::vector<unsigned char>{b};
}

bool beginswith(const unsigned char *out, int n, const std::vector<unsigned char> &head) {
    return n >= int(head.size()) && std::equal(head.begin(), head.end(), out);
}

struct fed {
    int64_t at;
    unsigned char byte;
};

// One run of the decoder, with the checks that hold at every call.
struct run {
    termdecoder dec{};
    std::vector<unsigned char> given;
    int64_t escin = 0, escout = 0;
    int64_t in = 0;
    // An Esc that started afresh and is not yet settled, and when it came;
    // the '[' or 'O' that came at once after it, if one did.
    bool loneesc = false;
    int64_t escat = 0;
    unsigned char intro = 0;

    void take(const unsigned char *out, int n, int max) {
        expect(n >= 0 && n <= max, "more bytes from one call than its bound");
        // Key by key: a 0 and the scan code after it (which may be anything,
        // 127 for Alt+8) are one key, and come out in the same call.
        for (int i = 0; i < n; i++) {
            if (out[i] == 0) {
                expect(i + 1 < n, "an extended key split across calls");
                given.push_back(out[i++]);
            } else {
                expect(out[i] != DEL, "DEL given instead of Backspace");
                escout += out[i] == ESC;
            }
            given.push_back(out[i]);
        }
        expect(int64_t(given.size()) <= 2 * in, "more than a key of two bytes for each byte in");
    }

    void feed(unsigned char byte, int64_t now) {
        const bool wasground = dec.state == TERM_GROUND;
        const int64_t escbefore = escin;
        unsigned char out[TERMFEEDMAX];
        int n = termfeed(dec, byte, now, out);
        in++;
        escin += byte == ESC;
        take(out, n, TERMFEEDMAX);
        expect(escout <= escbefore, "a 27 given that was not fed before");
        const bool late = now >= escat + TERMESCNS;
        if (loneesc && intro) {
            if (late || byte < 0x20 || byte > 0x7e)
                expect(beginswith(out, n, withalt(intro)),
                       "Esc and '[' or 'O' typed fast not given first as Alt and that key");
            loneesc = false;
        } else if (loneesc) {
            const bool starts = byte == '[' || byte == 'O' || byte == 'P' || byte == ']' ||
                                byte == '_' || byte == '^' || byte == 'X';
            if (late) expect(n >= 1 && out[0] == ESC, "an Esc key not given first");
            if (!late && byte == ESC)
                expect(n == 1 && out[0] == ESC, "Esc Esc gave other than the first");
            if (!late && !starts && byte != ESC) {
                unsigned char alt[2];
                if (altkeybytes(byte, alt) == 2)
                    expect(n == 2 && out[0] == 0 && out[1] == alt[1],
                           "Alt and a key not given as its Alt code");
                else
                    expect(n >= 1 && n <= 2 && std::find(out, out + n, ESC) == out + n,
                           "Esc and a key typed fast given as Esc and the key");
            }
            loneesc = !late && (byte == '[' || byte == 'O');
            intro = loneesc ? byte : 0;
            escat = now;
        }
        if (byte == ESC) {
            if (wasground) expect(n == 0 && dec.state == TERM_ESC, "an Esc not held");
            if (dec.state == TERM_ESC) {
                loneesc = true;
                escat = now;
                intro = 0;
            }
        }
        if (dec.state == TERM_GROUND)
            expect(termdeadline(dec) == FOREVER, "a deadline with nothing held");
        else
            expect(termdeadline(dec) == now + TERMESCNS, "held for other than TERMESCNS");
    }

    void timeout(int64_t now) {
        const int64_t deadline = termdeadline(dec);
        const termstate was = dec.state;
        unsigned char out[TERMHELDMAX];
        int n = termtimeout(dec, now, out);
        take(out, n, TERMHELDMAX);
        expect(escout <= escin, "a 27 given that was not fed");
        if (now < deadline) {
            expect(n == 0 && dec.state == was && termdeadline(dec) == deadline,
                   "a timeout before the deadline changed something");
            return;
        }
        expect(dec.state == TERM_GROUND && termdeadline(dec) == FOREVER,
               "still held after its timeout");
        if (loneesc && intro)
            expect(n == int(withalt(intro).size()) && beginswith(out, n, withalt(intro)),
                   "Esc and '[' or 'O' timed out as other than Alt and that key");
        else if (loneesc)
            expect(n == 1 && out[0] == ESC, "a lone Esc timed out as other than 27");
        loneesc = false;
    }
};

// The same bytes at the given times, no timeout call until the end.
std::vector<unsigned char> feedonly(const std::vector<fed> &bytes) {
    run r;
    for (const fed &f : bytes) r.feed(f.byte, f.at);
    r.timeout(FOREVER);
    return r.given;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider input(data, size);
    int64_t now = STARTS[input.ConsumeIntegralInRange<size_t>(0, std::size(STARTS) - 1)];
    run scheduled;
    std::vector<fed> bytes;
    while (input.remaining_bytes() > 0) {
        const uint16_t shape = input.ConsumeIntegral<uint16_t>();
        const std::vector<uint8_t> read = input.ConsumeBytes<uint8_t>(1 + (shape & 15));
        if (read.empty()) break;
        const int64_t last = now;
        now += PAUSES[shape >> 4 & 7];
        switch (shape >> 7 & 3) {
        case TIMEOUTATREAD: // as the pump does before it reads
            scheduled.timeout(now);
            break;
        case TIMEOUTATDEADLINE: // as the wait wakes for it
            scheduled.timeout(std::max(last, std::min(termdeadline(scheduled.dec), now)));
            break;
        case TIMEOUTEARLY:
            scheduled.timeout(std::max(last, now - 1));
            break;
        default:
            break;
        }
        // One read: all its bytes come at the same time.
        for (uint8_t b : read) {
            scheduled.feed(b, now);
            bytes.push_back({now, b});
        }
    }
    scheduled.timeout(FOREVER);

    expect(feedonly(bytes) == scheduled.given, "timeout calls changed the bytes");
    std::vector<fed> shortened = bytes;
    for (size_t i = 1; i < bytes.size(); i++) {
        const int64_t pause = bytes[i].at - bytes[i - 1].at;
        shortened[i].at = shortened[i - 1].at + (pause >= TERMESCNS ? TERMESCNS : 0);
    }
    expect(feedonly(shortened) == scheduled.given, "pauses below TERMESCNS changed the bytes");
    return 0;
}
