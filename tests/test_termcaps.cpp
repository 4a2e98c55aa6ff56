// What each terminal gets, decided from its environment: the table of
// decisions, and the terminfo entries they read, written here in both of
// ncurses' compiled formats by a small writer of the test's own.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/terminal/termcaps.h"

namespace {

// ---- The decision ----

constexpr terminfofacts NOENTRY = {false, -1, false};

// An entry that was found. With n at -1 it names no colour count, which the table tells apart from
// NOENTRY: a vt100 entry gives no colour, while xterm-kitty without an entry is judged by its
// name.
terminfofacts colours(int n, bool rgb = false) {
    return {true, n, rgb};
}

// One environment and the colours expected from it. The terminfo facts are given directly, so
// these cases don't depend on the entries installed on the machine.
struct capscase {
    const char *what;
    const char *term, *colorterm;
    terminfofacts terminfo;
    bool utf8;
    termcolours colours;
};

// The rows fix which source wins: an empty or dumb TERM beats COLORTERM, a COLORTERM that names a
// depth beats terminfo, terminfo's rgb beats its colour count, and the name of the terminal counts
// only when there is no entry.
const capscase CAPS[] = {
    {"TERM unset", nullptr, nullptr, NOENTRY, true, TERMCOLOURS_NONE},
    {"TERM empty", "", "truecolor", NOENTRY, true, TERMCOLOURS_NONE},
    {"a dumb terminal, whatever else is said", "dumb", "truecolor", colours(-1), true,
     TERMCOLOURS_NONE},
    {"COLORTERM truecolor", "xterm", "truecolor", colours(8), true, TERMCOLOURS_24BIT},
    {"COLORTERM 24bit", "xterm-256color", "24bit", colours(256), true, TERMCOLOURS_24BIT},
    {"a COLORTERM of no depth says nothing", "xterm-256color", "yes", colours(256), true,
     TERMCOLOURS_256},
    {"xterm", "xterm", nullptr, colours(8), true, TERMCOLOURS_16},
    {"xterm-256color", "xterm-256color", nullptr, colours(256), true, TERMCOLOURS_256},
    {"screen, tmux's own default", "screen", nullptr, colours(8), true, TERMCOLOURS_16},
    {"tmux-256color", "tmux-256color", nullptr, colours(256), true, TERMCOLOURS_256},
    {"terminfo's RGB", "xterm-direct", nullptr, colours(1 << 24, true), true, TERMCOLOURS_24BIT},
    {"terminfo's Tc", "tmux-256color", nullptr, colours(256, true), true, TERMCOLOURS_24BIT},
    {"the Linux console", "linux", nullptr, colours(8), true, TERMCOLOURS_16},
    {"a terminal of no colour", "vt100", nullptr, colours(-1), true, TERMCOLOURS_NONE},
    {"two colours are no colour", "mono", nullptr, colours(2), true, TERMCOLOURS_NONE},
    {"no entry: a family with colour", "xterm-kitty", nullptr, NOENTRY, true, TERMCOLOURS_16},
    {"no entry: 256color in the name", "rxvt-unicode-256color", nullptr, NOENTRY, true,
     TERMCOLOURS_256},
    {"no entry: colour in the name", "mach-color", nullptr, NOENTRY, true, TERMCOLOURS_16},
    {"no entry and nothing known", "adm3a", nullptr, NOENTRY, true, TERMCOLOURS_NONE},
    {"no UTF-8: cells of one colour", "xterm-256color", nullptr, colours(256), false,
     TERMCOLOURS_256},
};

// GoogleTest finds this overload through the argument's type, so a failure shows the row's
// description instead of its raw bytes.
void PrintTo(const capscase &c, std::ostream *os) {
    *os << c.what;
}

class capsfor : public testing::TestWithParam<capscase> {};

TEST_P(capsfor, eachterminalgetswhatitshows) {
    const capscase &c = GetParam();
    const termcaps caps = termcapsfor({c.term, c.colorterm, c.terminfo, c.utf8});
    EXPECT_EQ(caps.colours, c.colours);
    // Half blocks follow UTF-8 alone, so even the rows without colour expect them.
    EXPECT_EQ(caps.halfblocks, c.utf8);
}

INSTANTIATE_TEST_SUITE_P(termcaps, capsfor, testing::ValuesIn(CAPS));

// ---- Compiled terminfo entries ----

enum extkind { EXTBOOL, EXTNUM, EXTSTR };

// The kind decides which field compiled() writes: value for booleans and numbers, text for
// strings.
struct extcap {
    std::string name;
    extkind kind;
    int value;        // a boolean's or a number's
    std::string text; // a string's
};

struct entry {
    bool wide = false;        // 32-bit numbers
    // The position is the meaning: 0 is columns, 2 is lines, 13 is max_colors. A shorter list
    // makes an entry that stops before the later ones.
    std::vector<int> numbers; // the standard ones, from columns on; -1 absent
    std::vector<extcap> extended;
};

struct writer {
    std::vector<uint8_t> out;
    // Low byte first whatever the host's own order: 0432 is 0x011A and goes out as 1A 01.
    void word(int v) {
        out.push_back(uint8_t(v & 0xff));
        out.push_back(uint8_t(v >> 8 & 0xff));
    }
    // An absent -1 becomes all one bits in either width. 1 << 24 would be cut to 0 in 16 bits, so
    // the cases with that many colours set wide.
    void number(int v, bool wide) {
        if (!wide) return word(v & 0xffff);
        for (int i = 0; i < 4; i++) out.push_back(uint8_t(uint32_t(v) >> (8 * i) & 0xff));
    }
    void even() {
        if (out.size() % 2) out.push_back(0);
    }
};

// Lays out the header, names, booleans and numbers, then the extended part if there is one. With
// no standard strings, the extended header directly follows the numbers.
std::vector<uint8_t> compiled(const entry &e) {
    writer w;
    const std::string names = "test|a terminal of the test's";
    // An odd count makes the padding matter: 12 bytes of header, 30 of names and 3 booleans end at
    // 45, so the numbers start at 46.
    const int nbools = 3;
    w.word(e.wide ? 01036 : 0432);
    w.word(int(names.size() + 1));
    w.word(nbools);
    w.word(int(e.numbers.size()));
    w.word(0); // strings
    w.word(0); // string table
    for (char ch : names) w.out.push_back(uint8_t(ch));
    w.out.push_back(0);
    for (int i = 0; i < nbools; i++) w.out.push_back(1);
    w.even();
    for (int n : e.numbers) w.number(n, e.wide);
    if (e.extended.empty()) return w.out;

    w.even();
    // The format stores extensions by kind, so the order in e.extended survives only within a
    // kind.
    std::vector<const extcap *> bools, nums, strs;
    for (const extcap &c : e.extended)
        (c.kind == EXTBOOL ? bools : c.kind == EXTNUM ? nums : strs).push_back(&c);
    std::string values, namestable;
    std::vector<int> stroffsets, nameoffsets;
    for (const extcap *c : strs) {
        stroffsets.push_back(int(values.size()));
        values += c->text + '\0';
    }
    // Names follow the order of the stored values: booleans, numbers, strings. Their offsets count
    // from the first name, not from the start of the table. In the case with XM, Ss and Tc, Tc is
    // 0, XM 3 and Ss 6, though 42 bytes of string values come first.
    for (const auto *group : {&bools, &nums, &strs})
        for (const extcap *c : *group) {
            nameoffsets.push_back(int(namestable.size()));
            namestable += c->name + '\0';
        }
    w.word(int(bools.size()));
    w.word(int(nums.size()));
    w.word(int(strs.size()));
    // Counts offsets, not bytes: two strings and three names make 5. The next word is the table's
    // size in bytes, there 42 + 9 = 51.
    w.word(int(strs.size() + nameoffsets.size()));
    w.word(int(values.size() + namestable.size()));
    for (const extcap *c : bools) w.out.push_back(uint8_t(c->value));
    // A single boolean leaves an odd length, and the numbers and offsets after it must start on an
    // even byte.
    w.even();
    for (const extcap *c : nums) w.number(c->value, e.wide);
    for (int off : stroffsets) w.word(off);
    for (int off : nameoffsets) w.word(off);
    for (char ch : values + namestable) w.out.push_back(uint8_t(ch));
    return w.out;
}

// The standard numbers up to max_colors (the 14th), with it set to n.
std::vector<int> upto(int n) {
    // Everything not set below stays absent, so index 13 is the only colour fact the entry holds.
    std::vector<int> nums(14, -1);
    nums[0] = 80;
    nums[2] = 24;
    nums[13] = n;
    return nums;
}

struct entrycase {
    const char *what;
    entry e;
    int colours;
    bool rgb;
};

// The rgb column needs RGB or Tc with a value other than 0: a cancelled RGB doesn't count, nor do
// 1 << 24 colours by themselves.
const entrycase ENTRIES[] = {
    {"8 colours", {false, upto(8), {}}, 8, false},
    {"256 colours", {false, upto(256), {}}, 256, false},
    {"no max_colors among its numbers", {false, {80, -1, 24}, {}}, -1, false},
    {"max_colors absent", {false, upto(-1), {}}, -1, false},
    {"32-bit numbers, and RGB", {true, upto(1 << 24), {{"RGB", EXTBOOL, 1, ""}}}, 1 << 24, true},
    {"Tc among other extensions",
     {false, upto(256), {{"AX", EXTBOOL, 1, ""}, {"Tc", EXTBOOL, 1, ""}}},
     256,
     true},
    {"RGB cancelled", {false, upto(256), {{"RGB", EXTBOOL, 0, ""}}}, 256, false},
    {"RGB as a number",
     {false, upto(256), {{"U8", EXTNUM, 1, ""}, {"RGB", EXTNUM, 8, ""}}},
     256,
     true},
    {"Tc after extended strings",
     {false,
      upto(256),
      {{"XM", EXTSTR, 0, "\x1b[?1006;1000%?%p1%{1}%=%th%el%;"},
       {"Ss", EXTSTR, 0, "\x1b[%p1%d q"},
       {"Tc", EXTBOOL, 1, ""}}},
     256,
     true},
    {"other extensions only",
     {true, upto(1 << 24), {{"AX", EXTBOOL, 1, ""}, {"XT", EXTBOOL, 1, ""}}},
     1 << 24,
     false},
};

void PrintTo(const entrycase &c, std::ostream *os) {
    *os << c.what;
}

class entries : public testing::TestWithParam<entrycase> {};

TEST_P(entries, colourfactsread) {
    const entrycase &c = GetParam();
    const std::vector<uint8_t> bytes = compiled(c.e);
    const terminfofacts f = terminfofrom(bytes.data(), bytes.size());
    // Found holds for each row, even those without max_colors: there -1 means the entry was read
    // and gives no count.
    EXPECT_TRUE(f.found);
    EXPECT_EQ(f.colours, c.colours);
    EXPECT_EQ(f.rgb, c.rgb);
}

// Cut anywhere, an entry reads as none or as what its first part says; it
// never reads past its bytes (the sanitizer build would see).
TEST_P(entries, cutanywhereisnevercrash) {
    std::vector<uint8_t> bytes = compiled(GetParam().e);
    for (size_t n = 0; n < bytes.size(); n++) {
        // A copy of exactly n bytes, so a read past the cut leaves the allocation instead of
        // landing on the rest of the entry.
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(n));
        const terminfofacts f = terminfofrom(cut.data(), cut.size());
        // A cut entry may still be found with part of its facts, so only a rejected one is held to
        // the defaults.
        if (!f.found) {
            EXPECT_EQ(f.colours, -1);
            EXPECT_FALSE(f.rgb);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(termcaps, entries, testing::ValuesIn(ENTRIES));

TEST(termcaps, bytesthatarenoentry) {
    const uint8_t text[] = "xterm|xterm terminal emulator";
    EXPECT_FALSE(terminfofrom(text, sizeof text).found);
    EXPECT_FALSE(terminfofrom(nullptr, 0).found);
    // Counts that claim more than there is.
    std::vector<uint8_t> big = compiled({false, upto(8), {}});
    // Byte 6 is the low byte of the header's fourth word, where compiled() puts the count of
    // numbers: 14 becomes 255, claiming 510 bytes where 28 follow.
    big[6] = 0xff; // booleans
    EXPECT_FALSE(terminfofrom(big.data(), big.size()).found);
}

// The entries this system has, where it has them (ncurses-base puts them in
// /lib/terminfo on Debian): what tic wrote, read the same way.
TEST(termcaps, thesystemsownentries) {
    struct known {
        const char *path;
        int colours;
    };
    const known KNOWN[] = {
        {"/lib/terminfo/x/xterm-256color", 256},
        {"/lib/terminfo/x/xterm", 8},
        {"/lib/terminfo/s/screen", 8},
        {"/lib/terminfo/v/vt100", -1},
    };
    int read = 0;
    for (const known &k : KNOWN) {
        FILE *f = fopen(k.path, "rb");
        // A missing file is passed over. The test is skipped only if none of them could be opened.
        if (!f) continue;
        std::vector<uint8_t> bytes(65536);
        bytes.resize(fread(bytes.data(), 1, bytes.size(), f));
        fclose(f);
        const terminfofacts facts = terminfofrom(bytes.data(), bytes.size());
        EXPECT_TRUE(facts.found) << k.path;
        EXPECT_EQ(facts.colours, k.colours) << k.path;
        EXPECT_FALSE(facts.rgb) << k.path;
        read++;
    }
    if (read == 0) GTEST_SKIP() << "no terminfo entries in /lib/terminfo here";
}

TEST(termcaps, wheretheentrylies) {
    char first[64], second[64];
    ASSERT_TRUE(terminfopaths("/usr/share/terminfo", "xterm", first, second, sizeof first));
    EXPECT_STREQ(first, "/usr/share/terminfo/x/xterm");
    // The second path names the directory by the first letter's code in hex: x is 0x78.
    EXPECT_STREQ(second, "/usr/share/terminfo/78/xterm");
    // The name becomes part of a path, so an empty one, one with a slash or a dot name is refused.
    for (const char *bad : {"", "../../etc/passwd", "x/y", ".", ".."})
        EXPECT_FALSE(terminfopaths("/d", bad, first, second, sizeof first)) << bad;
    // The first path would need 34 characters and its terminating zero, against a room of 20.
    EXPECT_FALSE(terminfopaths("/a/long/directory", "xterm-256color", first, second, 20))
        << "too long for the room";
}

} // namespace
