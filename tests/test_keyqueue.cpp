// The key queue's rules, case by case: what is posted (typed or streamed),
// what reads give back, and the room left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keyqueue.h"

namespace {

// TYPE and STREAM post the same bytes under different rules: typed bytes are paired into extended
// keys, and Esc and F12 are special among them; streamed bytes are each a key. TAKE reads as many
// bytes as the step expects, TAKEALL until nothing is left.
enum action { TYPE, STREAM, TAKE, TAKEALL, QUIT };

// One step: post bytes, or take that many bytes (TAKEALL: all there are) and
// expect them; after it, the room left (-1: not checked).
struct step {
    action what;
    std::string bytes; // posted, or expected
    // Counted in keys, not bytes: a typed extended key takes one place though it is read as two
    // bytes.
    int room = -1;
};

struct queuecase {
    const char *what;
    std::vector<step> steps;
};

std::string times(int n, const std::string &s) {
    std::string out;
    for (int i = 0; i < n; i++) out += s;
    return out;
}

const std::string ESC = "\x1b";
// The length is given because a string made from the literal alone would end at its leading 0.
const std::string UP = std::string("\0H", 2);     // an extended key
const std::string F12 = std::string("\0\x86", 2); // the platform's key, not the demo's

// Has to stay below ESC, UP and F12: these are built at start-up in the order they are written,
// and the table copies them. The queue holds 15 keys, so 14 letters and one UP fill it with 16
// bytes and a second UP is dropped whole. A typed Esc empties a full queue and then takes one
// place, which leaves 14.
const queuecase CASES[] = {
    {"typed keys in order, room counted in keys",
     {{TYPE, "ab", 13}, {TYPE, UP, 12}, {TAKEALL, "ab" + UP, 15}}},
    {"15 keys fill it; typed keys beyond are dropped, a held key's repeats too",
     {{TYPE, times(20, "a"), 0}, {TAKEALL, times(15, "a"), 15}}},
    {"room again once one is taken",
     {{TYPE, times(15, "a"), 0},
      {TYPE, "b", 0},
      {TAKE, "a", 1},
      {TYPE, "c", 0},
      {TAKEALL, times(14, "a") + "c"}}},
    {"a full queue, then Esc: Esc is the next read",
     {{TYPE, times(15, "a"), 0}, {TYPE, ESC, 14}, {TAKEALL, ESC, 15}}},
    {"Esc drops what waits, keys typed after it follow",
     {{TYPE, "12", 13}, {TYPE, ESC + "x", 13}, {TAKEALL, ESC + "x"}}},
    {"an extended key begun keeps its second byte ahead of Esc",
     {{TYPE, UP + "a"}, {TAKE, std::string(1, '\0')}, {TYPE, ESC}, {TAKEALL, "H" + ESC}}},
    {"an extended key is one key of room, and never half kept",
     {{TYPE, times(14, "a"), 1}, {TYPE, UP + UP, 0}, {TAKEALL, times(14, "a") + UP}}},
    {"streamed bytes keep their order, Esc among them",
     {{STREAM, "a" + ESC + "b", 12}, {TAKEALL, "a" + ESC + "b"}}},
    {"a streamed 0 is a key alone", {{STREAM, std::string("\0H", 2), 13}, {TAKE, UP, 15}}},
    {"a streamed stretch beyond the room is cut, not reordered",
     {{STREAM, times(20, "s"), 0}, {TAKEALL, times(15, "s")}}},
    {"a typed Esc goes ahead of streamed keys",
     {{STREAM, "abc", 12}, {TYPE, ESC, 14}, {TAKEALL, ESC}}},
    {"a typed F12 is no key: neither of its bytes is queued",
     {{TYPE, "a" + F12 + "b", 13}, {TAKEALL, "ab", 15}}},
    {"a typed F12 takes no room in a full queue and drops nothing",
     {{TYPE, times(15, "a"), 0}, {TYPE, F12, 0}, {TAKEALL, times(15, "a")}}},
    {"an F12 after a key begun leaves its second byte in place",
     {{TYPE, UP}, {TAKE, std::string(1, '\0')}, {TYPE, F12}, {TAKEALL, "H", 15}}},
    {"streamed, F12's bytes are two keys of a script like any others",
     {{STREAM, F12, 13}, {TAKEALL, F12, 15}}},
    {"a closed view: Esc on every read, ahead of all",
     {{TYPE, "ab"}, {QUIT, ""}, {TAKE, ESC + ESC + ESC}}},
};

void PrintTo(const queuecase &c, std::ostream *os) {
    *os << c.what;
}

class keyqueuerules : public testing::TestWithParam<queuecase> {
  protected:
    // The queue is shared by the whole program, so each case starts from an empty one, and the
    // closed view of the last case is not left to later tests.
    void SetUp() override { keyqueuereset(); }
    void TearDown() override { keyqueuereset(); }
};

TEST_P(keyqueuerules, readsgivewhatwasposted) {
    int n = 0;
    for (const step &s : GetParam().steps) {
        SCOPED_TRACE(testing::Message() << "step " << n++);
        // postkeys takes unsigned bytes; 0x86 would be negative in a plain char where that is
        // signed.
        const auto *bytes = reinterpret_cast<const unsigned char *>(s.bytes.data());
        switch (s.what) {
        case TYPE:
            postkeys(bytes, int(s.bytes.size()), KEY_TYPED);
            break;
        case STREAM:
            postkeys(bytes, int(s.bytes.size()), KEY_STREAMED);
            break;
        case QUIT:
            postquit();
            break;
        case TAKE: {
            std::string got;
            // haskey is asked before each read, so a queue that runs out early shows as a shorter
            // string in the comparison, not as a read from an empty queue.
            for (size_t i = 0; i < s.bytes.size() && haskey(); i++) got += char(takekey());
            EXPECT_EQ(got, s.bytes);
            break;
        }
        case TAKEALL: {
            // The loop stops at 100 bytes, far more than 15 keys can give, because after a quit
            // haskey would stay true and the reading would never end.
            std::string got;
            while (haskey() && got.size() < 100) got += char(takekey());
            EXPECT_EQ(got, s.bytes);
            break;
        }
        }
        if (s.room >= 0) {
            EXPECT_EQ(keyroom(), unsigned(s.room));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(keyqueue, keyqueuerules, testing::ValuesIn(CASES));

} // namespace
