// The terminal's key bytes as DOS key bytes: escape sequences, the lone Esc
// and its timeout, Alt keys, terminal replies swallowed, runaway sequences
// bounded. Alt keys are held against the window's key reader (SDL's key
// codes), which must give the same bytes for them.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/terminal/termkeys.h"
#include "platform/window/windowkeys.h"

namespace {

using bytes = std::vector<unsigned char>;

constexpr int64_t START = 1000 * NS_PER_MS;
constexpr int64_t QUICK = TERMESCNS - 1; // the longest gap inside a sequence

// A decoder fed at times of the test's choosing, everything it gave in out.
struct feeder {
    termdecoder dec{};
    bytes out;
    int64_t now = START;

    void feed(const std::string &input) {
        for (unsigned char b : input) {
            unsigned char got[TERMFEEDMAX];
            int n = termfeed(dec, b, now, got);
            out.insert(out.end(), got, got + n);
        }
    }
    // Bytes one by one, gap apart.
    void trickle(const std::string &input, int64_t gap) {
        for (char c : input) {
            feed(std::string(1, c));
            now += gap;
        }
    }
    int timeout(int64_t at) {
        now = at;
        unsigned char got[TERMHELDMAX];
        int n = termtimeout(dec, now, got);
        out.insert(out.end(), got, got + n);
        return n;
    }
    // Nothing more comes: whatever is pending is settled.
    void settle() {
        if (termdeadline(dec) != FOREVER) timeout(termdeadline(dec));
    }
};

bytes decodeatonce(const std::string &input) {
    feeder f;
    f.feed(input);
    f.settle();
    return f.out;
}

struct seqcase {
    const char *what;
    const char *input;
    bytes expected;
};

const seqcase SEQCASES[] = {
    // Bytes that are keys as they stand.
    {"a letter", "a", {'a'}},
    {"Enter", "\r", {13}},
    {"a line feed stays 10", "\n", {10}},
    {"Backspace sends DEL", "\x7f", {8}},
    {"Ctrl-H", "\x08", {8}},
    {"Tab", "\t", {9}},
    {"Ctrl-S and Ctrl-Q", "\x13\x11", {19, 17}},
    {"UTF-8 passes as it is", "\xc3\xa9", {0xc3, 0xa9}},
    {"digits", "5", {'5'}},

    // Cursor keys, in normal and application mode; modifiers dropped.
    {"Up", "\x1b[A", {0, 72}},
    {"Down", "\x1b[B", {0, 80}},
    {"Right", "\x1b[C", {0, 77}},
    {"Left", "\x1b[D", {0, 75}},
    {"Up, application mode", "\x1bOA", {0, 72}},
    {"Down, application mode", "\x1bOB", {0, 80}},
    {"Right, application mode", "\x1bOC", {0, 77}},
    {"Left, application mode", "\x1bOD", {0, 75}},
    {"Ctrl-Up", "\x1b[1;5A", {0, 72}},
    {"Shift-Left", "\x1b[1;2D", {0, 75}},
    {"rxvt Shift-Down", "\x1b[b", {0, 80}},
    {"rxvt Ctrl-Right", "\x1bOc", {0, 77}},

    // The editing keypad.
    {"Home, xterm", "\x1b[H", {0, 71}},
    {"End, xterm", "\x1b[F", {0, 79}},
    {"Home, application mode", "\x1bOH", {0, 71}},
    {"End, application mode", "\x1bOF", {0, 79}},
    {"Home, tmux", "\x1b[1~", {0, 71}},
    {"End, tmux", "\x1b[4~", {0, 79}},
    {"Home, rxvt", "\x1b[7~", {0, 71}},
    {"End, rxvt", "\x1b[8~", {0, 79}},
    {"Ctrl-Home", "\x1b[1;5H", {0, 71}},
    {"PgUp", "\x1b[5~", {0, 73}},
    {"PgDn", "\x1b[6~", {0, 81}},
    {"Ctrl-PgDn", "\x1b[6;5~", {0, 81}},
    {"rxvt Ctrl-PgUp", "\x1b[5^", {0, 73}},
    {"rxvt Ctrl-Shift-PgUp", "\x1b[5@", {0, 73}},
    {"Ins", "\x1b[2~", {0, 82}},
    {"Del", "\x1b[3~", {0, 83}},
    {"Shift-Del", "\x1b[3;2~", {0, 83}},

    // Function keys.
    {"F1", "\x1bOP", {0, 59}},
    {"F2", "\x1bOQ", {0, 60}},
    {"F3", "\x1bOR", {0, 61}},
    {"F4", "\x1bOS", {0, 62}},
    {"F1, old xterm", "\x1b[11~", {0, 59}},
    {"F2, old xterm", "\x1b[12~", {0, 60}},
    {"F3, old xterm", "\x1b[13~", {0, 61}},
    {"F4, old xterm", "\x1b[14~", {0, 62}},
    {"Shift-F1", "\x1b[1;2P", {0, 59}},
    {"Ctrl-F2", "\x1b[1;5Q", {0, 60}},
    {"Alt-F3", "\x1b[1;3R", {0, 61}},
    {"Ctrl-F4", "\x1b[1;5S", {0, 62}},
    {"F5", "\x1b[15~", {0, 63}},
    {"F6", "\x1b[17~", {0, 64}},
    {"F7", "\x1b[18~", {0, 65}},
    {"F8", "\x1b[19~", {0, 66}},
    {"F9", "\x1b[20~", {0, 67}},
    {"F10", "\x1b[21~", {0, 68}},
    {"F11", "\x1b[23~", {0, 133}},
    {"F12", "\x1b[24~", {0, 134}},
    {"Ctrl-F5", "\x1b[15;5~", {0, 63}},
    {"F1, Linux console", "\x1b[[A", {0, 59}},
    {"F5, Linux console", "\x1b[[E", {0, 63}},

    // Esc on its own, and Esc with a key typed fast after it: Alt and that
    // key, as in the window; never Esc and then the key.
    {"lone Esc", "\x1b", {27}},
    {"Alt+1, Esc then 1 in one read",
     "\x1b"
     "1",
     {0, 120}},
    {"Alt+0",
     "\x1b"
     "0",
     {0, 129}},
    {"Alt+=, the top row's last", "\x1b=", {0, 131}},
    {"Alt+Shift+1 is Alt+1", "\x1b!", {0, 120}},
    {"Alt+x", "\x1bx", {0, 45}},
    {"Alt+Shift+X is Alt+X", "\x1bX", {0, 45}},
    {"Alt+q and Alt+m, first and last by place", "\x1bq\x1bm", {0, 16, 0, 50}},
    {"Alt+a",
     "\x1b"
     "a",
     {0, 30}},
    {"Alt and a key with no Alt code: the key", "\x1b;", {';'}},
    {"Alt+Space", "\x1b ", {' '}},
    {"Alt+Backspace", "\x1b\x7f", {8}},
    {"Alt+Enter", "\x1b\r", {13}},
    {"Esc Esc", "\x1b\x1b", {27, 27}},
    {"Esc then Up", "\x1b\x1b[A", {27, 0, 72}},
    {"Esc then [ and nothing: Alt+[", "\x1b[", {'['}},
    {"Esc then O and nothing: Alt+O", "\x1bO", {0, 24}},
    {"Esc then P and nothing: Alt+P", "\x1bP", {0, 25}},
    {"Esc then ] and nothing", "\x1b]", {']'}},
    {"Esc [ then Enter", "\x1b[\r", {'[', 13}},
    {"Esc O then Esc", "\x1bO\x1b", {0, 24, 27}},

    // Replies and other sequences that are no keys.
    {"focus in", "\x1b[I", {}},
    {"focus out", "\x1b[O", {}},
    {"cursor report", "\x1b[12;40R", {}},
    {"device attributes", "\x1b[?1;2c", {}},
    {"secondary attributes", "\x1b[>41;380;0c", {}},
    {"mouse press, SGR", "\x1b[<0;10;20M", {}},
    {"mouse release, SGR", "\x1b[<0;10;20m", {}},
    {"a number of no key", "\x1b[99~", {}},
    {"a cursor move is no key", "\x1b[2A", {}},
    {"a sequence with an intermediate", "\x1b[2 q", {}},
    {"a key in a protocol not asked for", "\x1b[97;5u", {}},
    {"keypad 5", "\x1b[E", {}},
    {"Shift-Tab", "\x1b[Z", {}},
    {"an unknown Linux console key", "\x1b[[Z", {}},
    {"an unknown application key", "\x1bOz", {}},
    {"a paste: markers out, text in", "\x1b[200~hi\r\x1b[201~", {'h', 'i', 13}},

    // String sequences, up to ST or BEL.
    {"title by OSC, BEL", "\x1b]0;draxum\x07", {}},
    {"colour reply by OSC, ST", "\x1b]11;rgb:0000/0000/0000\x1b\\", {}},
    {"DCS", "\x1bP1$r0m\x1b\\", {}},
    {"APC", "\x1b_Gi=1;OK\x1b\\", {}},
    {"PM", "\x1b^private\x1b\\", {}},
    {"SOS", "\x1bXstart\x1b\\", {}},
    {"a string hides what looks like keys", "\x1b]x[A\x7f\r\x07", {}},
    {"keys after a string",
     "\x1b]0;t\x07"
     "ab",
     {'a', 'b'}},

    // A sequence broken off is dropped; the byte that broke it is a key.
    {"Enter inside a sequence", "\x1b[1;\r", {13}},
    {"Esc inside a sequence starts a new one", "\x1b[1;5\x1b[B", {0, 80}},
    {"a string broken off by Esc", "\x1b]0;t\x1b[A", {0, 72}},

    // Keys in a row.
    {"text and keys", "a\x1b[Ab\x1bOPc", {'a', 0, 72, 'b', 0, 59, 'c'}},
    {"two sequences back to back", "\x1b[5~\x1b[6~", {0, 73, 0, 81}},
};

// Failures name the case.
void PrintTo(const seqcase &c, std::ostream *os) {
    *os << c.what;
}

class sequences : public testing::TestWithParam<seqcase> {};

TEST_P(sequences, decodedatonce) {
    const seqcase &c = GetParam();
    EXPECT_EQ(decodeatonce(c.input), c.expected);
}

// However the reads cut the bytes, and however slowly they come short of the
// timeout, the keys are the same.
TEST_P(sequences, samesplitanywhere) {
    const seqcase &c = GetParam();
    std::string input = c.input;
    for (size_t cut = 1; cut < input.size(); cut++) {
        feeder f;
        f.feed(input.substr(0, cut));
        f.now += QUICK;
        f.feed(input.substr(cut));
        f.settle();
        EXPECT_EQ(f.out, c.expected) << "cut after byte " << cut;
    }
    feeder f;
    f.trickle(input, QUICK);
    f.settle();
    EXPECT_EQ(f.out, c.expected) << "byte by byte";
}

// Named by the case, numbered since some names differ only in punctuation.
INSTANTIATE_TEST_SUITE_P(termkeys, sequences, testing::ValuesIn(SEQCASES),
                         [](const testing::TestParamInfo<seqcase> &info) {
                             std::string name = std::to_string(info.index) + "_";
                             for (const char *p = info.param.what; *p; p++)
                                 name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// Any run of the cases, with any pause between them, gives each case's keys
// in order: each sequence ends clean and leaves nothing behind.
TEST(termkeys, casesinarow) {
    std::mt19937 rng(7);
    const size_t ncases = sizeof SEQCASES / sizeof SEQCASES[0];
    for (int run = 0; run < 200; run++) {
        feeder f;
        bytes expected;
        for (int i = 0; i < 20; i++) {
            const seqcase &c = SEQCASES[rng() % ncases];
            f.feed(c.input);
            expected.insert(expected.end(), c.expected.begin(), c.expected.end());
            // A case that ends pending must be let go before the next begins.
            if (termdeadline(f.dec) != FOREVER)
                f.now = termdeadline(f.dec);
            else
                f.now += int64_t(rng() % 3) * QUICK;
        }
        f.settle();
        ASSERT_EQ(f.out, expected) << "run " << run;
    }
}

// A 0 byte is the key Ctrl-@ (Ctrl-Space in most terminals), two bytes as
// DOS gave it, so it is never taken as the start of some other key.
TEST(termkeys, ctrlatisakeyoftwo) {
    EXPECT_EQ(decodeatonce(std::string("a\0b", 3)), (bytes{'a', 0, 3, 'b'}));
}

// Alt and a key is what the window gives for it, for every key with an Alt
// code and some without.
TEST(termkeys, altkeysarethewindows) {
    struct altkey {
        char typed;      // what the terminal sends after Esc
        SDL_Keycode sym; // the key the window sees
        uint16_t mod;    // with Alt, and Shift where typed needs it
    };
    std::vector<altkey> keys;
    const char *plain = "1234567890-=qwertyuiopasdfghjklzxcvbnm[];',./`";
    const char *shifted = "!@#$%^&*()_+QWERTYUIOPASDFGHJKLZXCVBNM{}:\"<>?~";
    for (int i = 0; plain[i]; i++) {
        keys.push_back({plain[i], SDL_Keycode(plain[i]), KMOD_LALT});
        keys.push_back({shifted[i], SDL_Keycode(plain[i]), KMOD_LALT | KMOD_LSHIFT});
    }
    for (const altkey &k : keys) {
        SCOPED_TRACE(testing::Message() << "Alt+" << k.typed);
        windowkeyreader reader{};
        SDL_Event press{};
        press.type = SDL_KEYDOWN;
        press.key.keysym.sym = k.sym;
        press.key.keysym.mod = k.mod;
        SDL_Event text{};
        text.type = SDL_TEXTINPUT;
        text.text.text[0] = k.typed;
        unsigned char out[WINDOWKEYMAX];
        windowcommand command, pressed = WINDOW_NOCOMMAND;
        bytes window;
        for (const SDL_Event &e : {press, text}) {
            int n = windowkeyevent(reader, e, out, &command);
            window.insert(window.end(), out, out + n);
            if (command != WINDOW_NOCOMMAND) pressed = command;
        }
        // Alt+W is the window's own (whole scales or filling); the
        // terminal, which has no such thing, passes it on as a key.
        if (k.sym == SDLK_w) {
            EXPECT_EQ(pressed, WINDOW_WHOLE);
            EXPECT_TRUE(window.empty());
            continue;
        }
        EXPECT_EQ(decodeatonce(std::string("\x1b") + k.typed), window);
    }
}

TEST(termkeys, loneescwaitsoutitstimeout) {
    feeder f;
    f.feed("\x1b");
    EXPECT_EQ(termdeadline(f.dec), START + TERMESCNS);
    EXPECT_EQ(f.timeout(START + TERMESCNS - 1), 0);
    EXPECT_TRUE(f.out.empty()) << "too early";
    EXPECT_EQ(f.timeout(START + TERMESCNS), 1);
    EXPECT_EQ(f.out, bytes{27});
    EXPECT_EQ(termdeadline(f.dec), FOREVER);
    EXPECT_EQ(f.timeout(START + 10 * TERMESCNS), 0) << "only once";
}

TEST(termkeys, nothingpendingnodeadline) {
    feeder f;
    EXPECT_EQ(termdeadline(f.dec), FOREVER);
    f.feed("a\x1b[A");
    EXPECT_EQ(termdeadline(f.dec), FOREVER);
}

// The deadline counts from the latest byte, so a sequence that comes slowly
// but steadily is still one sequence.
TEST(termkeys, deadlinefollowsthelatestbyte) {
    feeder f;
    f.trickle("\x1b[1;", QUICK);
    EXPECT_EQ(termdeadline(f.dec), START + 3 * QUICK + TERMESCNS);
    f.feed("5A");
    EXPECT_EQ(f.out, (bytes{0, 72}));
}

// A byte that comes after the timeout, with no termtimeout call between,
// finds the Esc settled first.
TEST(termkeys, latebytefindsescsettled) {
    feeder f;
    f.feed("\x1b");
    f.now += TERMESCNS;
    f.feed("[A");
    f.settle();
    EXPECT_EQ(f.out, (bytes{27, '[', 'A'}));
}

TEST(termkeys, escesceachwaitsitsturn) {
    feeder f;
    f.feed("\x1b");
    f.now += QUICK;
    f.feed("\x1b");
    EXPECT_EQ(f.out, bytes{27}) << "the first Esc goes out with the second";
    EXPECT_EQ(termdeadline(f.dec), f.now + TERMESCNS) << "the second waits anew";
    f.settle();
    EXPECT_EQ(f.out, (bytes{27, 27}));
}

// A sequence cut off by a pause is dropped, and what follows is keys again.
TEST(termkeys, brokenoffsequenceisdropped) {
    for (const char *head : {"\x1b[1;5", "\x1b[[", "\x1b]0;title", "\x1b]0;t\x1b"}) {
        feeder f;
        f.feed(head);
        f.settle();
        f.feed("x");
        EXPECT_EQ(f.out, bytes{'x'}) << "after " << head + 1;
    }
}

TEST(termkeys, runawaycontrolsequenceisbounded) {
    feeder f;
    f.feed("\x1b[");
    f.feed(std::string(100000, '1'));
    f.feed(";2;3$ A"); // its final byte, at last
    f.feed("x");
    EXPECT_EQ(f.out, bytes{'x'});
    EXPECT_EQ(termdeadline(f.dec), FOREVER);

    // One that never ends ends at the first byte that cannot be in it.
    feeder g;
    g.feed("\x1b[?");
    g.feed(std::string(100000, ';'));
    g.feed("\r");
    EXPECT_EQ(g.out, bytes{13});
}

// An overlong sequence whose final byte looks like a key is no key.
TEST(termkeys, overlongsequenceisnokey) {
    feeder f;
    f.feed("\x1b[1;" + std::string(TERMSEQMAX, '5') + "A");
    f.settle();
    EXPECT_TRUE(f.out.empty());
}

TEST(termkeys, runawaystringisbounded) {
    feeder f;
    f.feed("\x1b]");
    f.feed(std::string(TERMSTRINGMAX, 'a'));
    EXPECT_EQ(termdeadline(f.dec), FOREVER) << "given up within TERMSTRINGMAX bytes";
    f.out.clear();
    f.feed("\x1b[A");
    EXPECT_EQ(f.out, (bytes{0, 72}));
}

TEST(termkeys, parametersdonotoverflow) {
    EXPECT_TRUE(decodeatonce("\x1b[99999999999999999999~").empty());
    EXPECT_TRUE(decodeatonce("\x1b[99999999999999999999A").empty());
}

// Random bytes, mostly the ones that drive the decoder, in reads of a few
// bytes at random times: the bounds that the caller sizes its buffers and its
// queue by always hold.
TEST(termkeys, boundsholdforanyinput) {
    const char ALPHABET[] = "\x1b\x1b\x1b[[O]P\\\x07\x7f;:?<$ 0123456789~^@ABCDHFPQRSIuzx\r\n";
    std::mt19937 rng(42);
    for (int run = 0; run < 2000; run++) {
        termdecoder dec{};
        int64_t now = START;
        size_t in = 0, out = 0;
        for (int read = 0; read < 50; read++) {
            // Around the timeout, so both sides of it are seen.
            now += int64_t(rng() % 4) * (TERMESCNS / 2);
            int k = 1 + int(rng() % 8);
            size_t got = 0;
            for (int i = 0; i < k; i++) {
                unsigned char b = rng() % 5 ? ALPHABET[rng() % (sizeof ALPHABET - 1)] : rng();
                unsigned char buf[16];
                memset(buf, 0xee, sizeof buf);
                int n = termfeed(dec, b, now, buf);
                ASSERT_LE(n, TERMFEEDMAX);
                ASSERT_EQ(buf[n], 0xee) << "wrote past its count";
                got += size_t(n);
            }
            if (termdeadline(dec) != FOREVER) {
                ASSERT_EQ(termdeadline(dec), now + TERMESCNS);
            }
            if (rng() % 3 == 0 && termdeadline(dec) != FOREVER) {
                now = termdeadline(dec);
                unsigned char buf[16];
                memset(buf, 0xee, sizeof buf);
                int n = termtimeout(dec, now, buf);
                ASSERT_LE(n, TERMHELDMAX);
                ASSERT_EQ(buf[n], 0xee) << "wrote past its count";
                ASSERT_EQ(termdeadline(dec), FOREVER) << "settled at its deadline";
                got += size_t(n);
            }
            // No more than a key of two bytes for each byte in, and what a
            // read before this one left pending.
            ASSERT_LE(got, size_t(2 * k + TERMHELDMAX));
            in += size_t(k);
            out += got;
            ASSERT_LE(out, 2 * in);
        }
    }
}

} // namespace
