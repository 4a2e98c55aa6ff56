// The terminal key decoder on any byte stream, cut into reads at any points,
// with any pauses between them and with or without timeout calls of its own.
// It must never crash, never give more bytes than its bounds allow, and never
// lose, invent or reorder an Esc key.
//
// What "Esc comes out as 27, in order" means here:
// - no 27 comes out that was not fed, nor in the very call that fed it: after
//   every call, the 27s given so far are no more than the 27s fed before that
//   call's byte (no key's bytes contain 27);
// - an Esc that starts afresh (fed between sequences, or ending one it cannot
//   go on with) is the Esc key once what follows cannot make it a sequence: a
//   pause of TERMESCNS (a timeout, or the next byte that late), another Esc,
//   or a byte that starts no sequence. Then the very next call gives 27
//   first, ahead of any byte of what followed; nothing fed before it is still
//   held, so everything before it has come out already;
// - such an Esc followed at once by '[' or 'O' and then by nothing that can go
//   on with a control sequence (a pause, or a byte outside 0x20-0x7e) was
//   typed as two keys: the next call gives 27 and that byte first.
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
        for (int i = 0; i < n; i++) {
            expect(out[i] != DEL, "DEL given instead of Backspace");
            escout += out[i] == ESC;
            given.push_back(out[i]);
        }
        expect(int64_t(given.size()) <= in, "more bytes out than in");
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
                expect(n >= 2 && out[0] == ESC && out[1] == intro,
                       "Esc and '[' or 'O' typed fast not given first");
            loneesc = false;
        } else if (loneesc) {
            const bool starts = byte == '[' || byte == 'O' || byte == 'P' || byte == ']' ||
                                byte == '_' || byte == '^' || byte == 'X';
            if (late || !starts) expect(n >= 1 && out[0] == ESC, "an Esc key not given first");
            if (!late && byte == ESC) expect(n == 1, "Esc Esc gave more than the first");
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
            expect(n == 2 && out[0] == ESC && out[1] == intro,
                   "Esc and '[' or 'O' timed out as other than both");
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
