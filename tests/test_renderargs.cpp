// draxum-render's command line as draxum's own: an option's value in either
// form, and every argument it echoes quoted.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "rendertest.h"

namespace {

// Each option with a value as draxum takes its own, "--scale 3" or
// "--scale=3": the same picture either way.
TEST_F(renderer, optionforms) {
    // Each row spells one command line twice. The last two rows also move options ahead of FRAMES
    // and OUT, so the position of an option must not matter either: "--every=2" comes first in one
    // and last in the other.
    const struct {
        std::string out;
        std::vector<std::string> spaced, joined;
    } cases[] = {
        {"a.png", {"7", "a.png", "--scale", "3"}, {"7", "a.png", "--scale=3"}},
        {"a.png", {"7", "a.png", "--crop", "10,20,30,40"}, {"7", "a.png", "--crop=10,20,30,40"}},
        {"a.apng", {"7", "a.apng", "--every", "2"}, {"--every=2", "7", "a.apng"}},
        {"a.png",
         {"9", "a.png", "--scale", "2", "--crop", "0,0,5,5"},
         {"--crop=0,0,5,5", "9", "--scale=2", "a.png"}},
    };
    for (const auto &c : cases) {
        std::string call;
        for (const auto &a : c.joined) call += " " + a;
        SCOPED_TRACE("draxum-render" + call);
        const run spaced = runrender(c.spaced, dir);
        ASSERT_EQ(spaced.status, 0) << spaced.err;
        const bytes want = filein(c.out);
        // Two empty results would compare equal below, so an empty picture has to fail here.
        ASSERT_FALSE(want.empty());
        // The directory goes and is made anew between the runs; otherwise a second run that wrote
        // nothing would be compared with the first run's file.
        removeall(dir);
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
        const run joined = runrender(c.joined, dir);
        ASSERT_EQ(joined.status, 0) << joined.err;
        EXPECT_TRUE(filein(c.out) == want) << "not the same picture";
        removeall(dir);
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    }
}

// What is wrong, said in one line of plain text whatever the arguments hold,
// the option named the same in either form.
TEST_F(renderer, echoesquoted) {
    // A raw byte in an argument must come back as four plain characters: byte 0x1b as a backslash,
    // x, 1 and b. One literal is split after \x1b because a hex escape takes every hex digit that
    // follows, and the d of "dir" is one.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"5", "o.png", "--scale=2", "--scale", "3"}, "--scale is given twice"},
        {{"5", "o.png", "--every=2", "--every=2"}, "--every is given twice"},
        {{"5", "o.png", "--scale="}, "--scale N is empty"},
        {{"5", "o.png", "--every=x"}, "K 'x' is not a whole number"},
        {{"5", "o.png", "--crop=1,2"}, "--crop '1,2' is not X,Y,W,H"},
        {{"5", "o.png", "--scale=3x"}, "--scale N '3x' is not a whole number"},
        {{"5", "o.png", "--bad\x1b[2J"}, "unknown option '--bad\\x1b[2J'"},
        {{"5", "o.png", "x\ny"}, "extra argument 'x\\x0ay'"},
        {{"\x1b]0;t\x07", "o.png"}, "FRAMES '\\x1b]0;t\\x07' is not a whole number"},
        {{"-5\x1b", "o.png"}, "FRAMES '-5\\x1b' is negative"},
        {{"5", "o.png", "--crop", "0,0,\x1b,1"}, "--crop W '\\x1b' is not a whole number"},
        {{"5", "o.png", "--crop", "1,2,3,\x01\x02"}, "--crop H '\\x01\\x02' is not a whole number"},
        {{"5", "o.png", "--crop", "1,2,\x1b"}, "--crop '1,2,\\x1b' is not X,Y,W,H"},
        {{"5", "o\x1b[31m.jpg"}, "OUT 'o\\x1b[31m.jpg' does not end in .png or .apng"},
        {{"5", "no\x1b"
               "dir/o.png"},
         "cannot write 'no\\x1bdir/o.png': No such file"},
    };
    for (const auto &c : cases) {
        std::string call;
        for (const auto &a : c.args) call += " '" + a + "'";
        SCOPED_TRACE("draxum-render" + call);
        const run r = runrender(c.args, dir);
        EXPECT_NE(r.status, 0);
        // Searched for, not compared whole, since the line may hold more: "No such file" is only
        // the start of the system's text.
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        // The last byte is left out here because it should be the newline, which the next check
        // wants as the first and only one.
        for (const char b : r.err.substr(0, r.err.size() - 1))
            ASSERT_TRUE(b >= 32 && b < 127) << "a raw byte in: " << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "not one line: " << r.err;
    }
}

} // namespace
