// Standard input as a key source, in this process: on a pseudo-terminal (in
// the session's raw mode) and on a pipe, each reset onto the source for the
// case. Keys reach the key queue in order, a lone Esc waits for its deadline,
// nothing is lost however far the input runs ahead, and the end of input is
// the end.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyqueue.h"
#include "platform/terminal/session.h"
#include "platform/terminal/stdinkeys.h"
#include "platform/terminal/termkeys.h"
#include "tests/ptypair.h"

namespace {

std::string takeall() {
    std::string keys;
    while (haskey()) keys += char(takekey());
    return keys;
}

// Pumped at a fixed time until want bytes are queued, so a sequence's
// timeout never runs out on a slow machine; then all the queue holds.
std::string pumpfor(size_t want, int64_t now) {
    std::string keys;
    for (int64_t end = nowns() + HANGNS; keys.size() < want && nowns() < end;) {
        stdinpump(now);
        keys += takeall();
        if (keys.size() < want) usleep(1000);
    }
    return keys;
}

class stdinsource : public testing::Test {
  protected:
    ptypair pty;

    // The source and its session on in and out; returns once started.
    void use(int in, int out) {
        terminalreset(in, out);
        stdinreset(in);
        stdinstart();
    }
    void SetUp() override {
        ASSERT_TRUE(pty.ok());
        takeall();
        // getch waits for as long as it takes: a key that is lost would hang
        // the case, so the alarm's default action ends it instead.
        alarm(unsigned(HANGNS / 1000000000));
    }
    void TearDown() override {
        alarm(0);
        terminalrestore();
        terminalreset(STDIN_FILENO, STDOUT_FILENO);
        stdinreset(STDIN_FILENO);
        takeall();
    }
};

TEST_F(stdinsource, terminalkeysdecodedandalonescwaitsitsdeadline) {
    use(pty.slave, pty.slave);
    EXPECT_EQ(stdinfd(), pty.slave);
    EXPECT_EQ(stdindeadline(), FOREVER) << "nothing pending yet";

    const int64_t t = nowns();
    pty.type("\r\x1b[A\x7f\n\x1b");
    EXPECT_EQ(pumpfor(5, t), std::string("\r\0\x48\x08\n", 5));

    // The Esc is held: it may begin a sequence.
    EXPECT_EQ(stdindeadline(), t + TERMESCNS);
    stdinpump(t + TERMESCNS - 1);
    EXPECT_FALSE(haskey());
    stdinpump(t + TERMESCNS);
    EXPECT_EQ(takeall(), "\x1b");
    EXPECT_EQ(stdindeadline(), FOREVER);
    EXPECT_FALSE(stdinended());
}

// A paste far beyond the queue's room is read at once, so the Esc typed after
// it does not wait behind it in the terminal; the keys the queue had no room
// for are dropped, and the Esc drops the rest.
TEST_F(stdinsource, apasteisdrainedsoescgetsthrough) {
    use(pty.slave, pty.slave);
    const std::string paste(1000, 'p');
    pty.type((paste + "\x1b").c_str());
    const int64_t t = nowns();
    // Once the decoder holds the Esc, everything before it has been read.
    for (int64_t end = nowns() + HANGNS; stdindeadline() == FOREVER && nowns() < end; usleep(1000))
        stdinpump(t);
    ASSERT_NE(stdindeadline(), FOREVER) << "the Esc never came out of the terminal";
    EXPECT_EQ(keyroom(), 0u) << "the paste fills the queue";
    stdinpump(t + TERMESCNS);
    EXPECT_EQ(takeall(), "\x1b");
}

// Through getch and the pacer's wait, as the demo takes them: the lone Esc
// comes out once its deadline passes, with nothing else to wake the wait.
TEST_F(stdinsource, keysthroughgetch) {
    use(pty.slave, pty.slave);
    pty.type("\r\x1b[A\x7f\n\x1b");
    std::string keys;
    for (int i = 0; i < 6; i++) keys += char(getch());
    EXPECT_EQ(keys, std::string("\r\0\x48\x08\n\x1b", 6));
}

// A terminal that hangs up ends the input; an Esc just before it still
// counts, and getch, with no source and no view left, takes the end as Esc.
TEST_F(stdinsource, hangupendsinput) {
    use(pty.slave, pty.slave);
    const int64_t t = nowns();
    pty.type("\x1b");
    for (int64_t end = nowns() + HANGNS; stdindeadline() == FOREVER && nowns() < end; usleep(1000))
        stdinpump(t);
    ASSERT_NE(stdindeadline(), FOREVER) << "the Esc never came";
    close(pty.master);
    pty.master = -1;
    std::string keys;
    for (int64_t end = nowns() + HANGNS; !stdinended() && nowns() < end; usleep(1000)) stdinpump(t);
    keys += takeall();
    EXPECT_TRUE(stdinended());
    EXPECT_EQ(keys, "\x1b");
    EXPECT_EQ(stdinfd(), -1);
    EXPECT_EQ(stdindeadline(), FOREVER);
    EXPECT_EQ(getch(), 27);
}

// Piped input: every byte a key as it stands (no decoding), none lost
// however far it runs ahead of the reader, and its end the end.
TEST_F(stdinsource, pipedbytesaskeys) {
    std::string in;
    for (int i = 0; i < 1000; i++) in += "ab\x1b[A\x7f\r\n"[i % 9];
    in += '\x00';
    in += '\xff';
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    ASSERT_EQ(write(p[1], in.data(), in.size()), ssize_t(in.size()));
    close(p[1]);
    use(p[0], pty.slave);

    std::string keys;
    for (int64_t end = nowns() + HANGNS; (!stdinended() || haskey()) && nowns() < end;) {
        // Twice before taking any: a reader that took more than the queue
        // holds would lose bytes here.
        stdinpump(nowns());
        stdinpump(nowns());
        EXPECT_EQ(stdindeadline(), FOREVER) << "a stream has no sequences to time out";
        if (keyroom() == 0) {
            EXPECT_EQ(stdinfd(), -1) << "no room: nothing to wait for";
        }
        keys += takeall();
    }
    EXPECT_EQ(keys, in);
    EXPECT_TRUE(stdinended());
    EXPECT_EQ(stdinfd(), -1);
    EXPECT_TRUE(samemodes(pty.modes(), pty.before)) << "a pipe is not put in raw mode";
    close(p[0]);
}

} // namespace
