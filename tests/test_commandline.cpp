// The command line, read as the program reads it before main: what each
// asks for, and the one line that names what is wrong.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/arguments.h"
#include "platform/commandline.h"

namespace {

// Checks the readers of options and the quoting of text with tables: a row holds an input and the
// result it must give, and a loop runs the reader on each row. The commandline tests build an argv
// behind a program name, pass it to readcommandline and compare the kind, the message and, for a
// run, the options. The arguments tests call optionvalue and the quoting functions directly. Rows
// share no state, so their order does not matter, and a new case is usually just a new row.
struct commandcase {
    // An empty list is a run without arguments, while a list holding "" has one empty argument:
    // the first runs, the second is refused.
    std::vector<const char *> args; // after the program's name
    commandkind kind;
    // nullptr when neither view is asked for, which leaves the choice open.
    const char *view; // COMMAND_RUN
    bool fullscreen;
    // 0 means --scale was not given; it cannot be mistaken for a given value, as those run from 1
    // to 16.
    int scale;
    // Compared for the other kinds too, so it is "" where nothing is wrong; EXPECT_STREQ does not
    // take a null pointer for an empty string.
    const char *problem; // COMMAND_BAD
};

// Rows fix finer points as well: 007 is read as decimal 7, --window may be repeated but --scale
// may not, and clashing options are refused in either order. A doubled backslash in an expected
// message stands for the visible characters: a line feed in the argument must come back as the
// four characters \x0a, not as the byte itself.
const commandcase COMMANDS[] = {
    {{}, COMMAND_RUN, nullptr, false, 0, ""},
    {{"--window"}, COMMAND_RUN, "window", false, 0, ""},
    {{"--terminal"}, COMMAND_RUN, "terminal", false, 0, ""},
    {{"--window", "--window"}, COMMAND_RUN, "window", false, 0, ""},
    {{"--fullscreen"}, COMMAND_RUN, nullptr, true, 0, ""},
    {{"--scale", "3"}, COMMAND_RUN, nullptr, false, 3, ""},
    {{"--scale=2"}, COMMAND_RUN, nullptr, false, 2, ""},
    {{"--scale", "16"}, COMMAND_RUN, nullptr, false, 16, ""},
    {{"--scale", "007"}, COMMAND_RUN, nullptr, false, 7, ""},
    {{"--window", "--fullscreen", "--scale", "1"}, COMMAND_RUN, "window", true, 1, ""},
    {{"--whole"}, COMMAND_RUN, nullptr, false, 0, ""},
    {{"--fullscreen", "--whole", "--scale", "2"}, COMMAND_RUN, nullptr, true, 2, ""},
    {{"--help"}, COMMAND_HELP, nullptr, false, 0, ""},
    {{"-h"}, COMMAND_HELP, nullptr, false, 0, ""},
    {{"--version"}, COMMAND_VERSION, nullptr, false, 0, ""},
    // The first that decides, decides.
    {{"--window", "--help", "--bogus"}, COMMAND_HELP, nullptr, false, 0, ""},
    {{"--version", "--help"}, COMMAND_VERSION, nullptr, false, 0, ""},
    {{"--bogus", "--help"}, COMMAND_BAD, nullptr, false, 0, "unknown option '--bogus'"},
    {{"-x"}, COMMAND_BAD, nullptr, false, 0, "unknown option '-x'"},
    {{"--Window"}, COMMAND_BAD, nullptr, false, 0, "unknown option '--Window'"},
    {{"--scales", "2"}, COMMAND_BAD, nullptr, false, 0, "unknown option '--scales'"},
    {{"file.txt"}, COMMAND_BAD, nullptr, false, 0, "unexpected argument 'file.txt'"},
    {{"-"}, COMMAND_BAD, nullptr, false, 0, "unexpected argument '-'"},
    {{""}, COMMAND_BAD, nullptr, false, 0, "unexpected argument ''"},
    {{"--scale"}, COMMAND_BAD, nullptr, false, 0, "--scale needs a number N"},
    {{"--scale", "0"},
     COMMAND_BAD,
     nullptr,
     false,
     0,
     "--scale '0' is not a whole number from 1 to 16"},
    {{"--scale", "17"},
     COMMAND_BAD,
     nullptr,
     false,
     0,
     "--scale '17' is not a whole number from 1 to 16"},
    {{"--scale", "99999999999999999999"},
     COMMAND_BAD,
     nullptr,
     false,
     0,
     "--scale '99999999999999999999' is not a whole number from 1 to 16"},
    {{"--scale", "-2"},
     COMMAND_BAD,
     nullptr,
     false,
     0,
     "--scale '-2' is not a whole number from 1 to 16"},
    {{"--scale", "2x"},
     COMMAND_BAD,
     nullptr,
     false,
     0,
     "--scale '2x' is not a whole number from 1 to 16"},
    {{"--scale="}, COMMAND_BAD, nullptr, false, 0, "--scale '' is not a whole number from 1 to 16"},
    {{"--scale", "2", "--scale", "3"}, COMMAND_BAD, nullptr, false, 0, "--scale is given twice"},
    {{"--scale=2", "--scale", "3"}, COMMAND_BAD, nullptr, false, 0, "--scale is given twice"},
    {{"--scale", "--window"},
     COMMAND_BAD,
     nullptr,
     false,
     0,
     "--scale '--window' is not a whole number from 1 to 16"},
    {{"--scale=x\x1b]0;t\x07"},
     COMMAND_BAD,
     nullptr,
     false,
     0,
     "--scale 'x\\x1b]0;t\\x07' is not a whole number from 1 to 16"},
    {{"--window=yes"}, COMMAND_BAD, nullptr, false, 0, "unknown option '--window=yes'"},
    {{"--scale3"}, COMMAND_BAD, nullptr, false, 0, "unknown option '--scale3'"},
    {{"--window", "--terminal"},
     COMMAND_BAD,
     nullptr,
     false,
     0,
     "--window and --terminal cannot both be given"},
    {{"--terminal", "--window"},
     COMMAND_BAD,
     nullptr,
     false,
     0,
     "--window and --terminal cannot both be given"},
    {{"--whole", "--terminal"},
     COMMAND_BAD,
     nullptr,
     false,
     0,
     "--whole is for the window, not with --terminal"},
    {{"--terminal", "--fullscreen"},
     COMMAND_BAD,
     nullptr,
     false,
     0,
     "--fullscreen is for the window, not with --terminal"},
    {{"--scale", "2", "--terminal"},
     COMMAND_BAD,
     nullptr,
     false,
     0,
     "--scale is for the window, not with --terminal"},
    // One line, whatever the argument holds, and not a screenful either.
    {{"a\nb\x1b[2J"}, COMMAND_BAD, nullptr, false, 0, "unexpected argument 'a\\x0ab\\x1b[2J'"},
    {{"--\xc3\xa9"}, COMMAND_BAD, nullptr, false, 0, "unknown option '--\\xc3\\xa9'"},
    {{"--aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
     COMMAND_BAD,
     nullptr,
     false,
     0,
     "unknown option '--aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa...'"},
};

// The brackets make an empty argument visible: "--scale" followed by "" reads "draxum [--scale]
// []".
std::string shown(const std::vector<const char *> &args) {
    std::string s = "draxum";
    for (const char *a : args) s += std::string(" [") + a + "]";
    return s;
}

TEST(commandline, eachcommand) {
    for (const commandcase &c : COMMANDS) {
        // The arguments start at index 1, after the name. No null pointer is added at the end as
        // main's argv has, so the reader must go by the count.
        std::vector<const char *> argv = {"draxum"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const commandline got = readcommandline(int(argv.size()), argv.data());
        const std::string what = shown(c.args);
        // Fatal, as the other fields cannot be judged when the kind is wrong. It ends the whole
        // test, so the rows after the failing one are not run.
        ASSERT_EQ(got.kind, c.kind) << what << ": " << got.problem;
        EXPECT_STREQ(got.problem, c.problem) << what;
        // The option columns of help, version and faulty rows are fillers: the row with --window
        // before --help holds a null view that is not compared.
        if (c.kind != COMMAND_RUN) continue;
        EXPECT_STREQ(got.options.view ? got.options.view : "(any)", c.view ? c.view : "(any)")
            << what;
        EXPECT_EQ(got.options.fullscreen, c.fullscreen) << what;
        EXPECT_EQ(got.options.scale, c.scale) << what;
        // Only --whole asks for whole scales; filling is the default.
        bool whole = false;
        // Worked out from the arguments, so the table needs no column for it. The std::string
        // makes this a comparison of text; two char pointers would compare addresses.
        for (const char *a : c.args) whole = whole || std::string(a) == "--whole";
        EXPECT_EQ(got.options.whole, whole) << what;
    }
}

// The saver's options and the speed, which the demo takes too.
struct savercase {
    std::vector<const char *> args;
    commandkind kind;
    // Either --root or --window-id turns the saver on, and both may be given together.
    bool saver;
    // 0 when no id was given, as with --root alone.
    unsigned long windowid;
    // The digit as a character, not its value: --speed 0 expects '0', while a plain 0 means that
    // no speed was given.
    char speedkey;
    // In seconds. Without the saver it is 0, but --cycle=0 is also a valid choice with it, so 0
    // alone does not tell whether the option was given.
    int cycle;
    const char *problem;
};

// The defaults SAVERSPEEDKEY and SAVERCYCLE are expected just where the saver is on, and a given
// value replaces its own default alone: --root --cycle=0 keeps the default speed. The limit is
// tested from both sides, 86400 accepted and 86401 refused. The window's and terminal's options
// are refused with the saver whichever comes first.
const savercase SAVERCASES[] = {
    // Without them, as before: no pace of its own, no saver.
    {{}, COMMAND_RUN, false, 0, 0, 0, ""},
    {{"--speed", "7"}, COMMAND_RUN, false, 0, '7', 0, ""},
    {{"--speed=0"}, COMMAND_RUN, false, 0, '0', 0, ""},
    {{"--window", "--speed", "1"}, COMMAND_RUN, false, 0, '1', 0, ""},
    // The saver at its defaults, and each one given.
    {{"--root"}, COMMAND_RUN, true, 0, SAVERSPEEDKEY, SAVERCYCLE, ""},
    {{"--root", "--speed", "9", "--cycle", "60"}, COMMAND_RUN, true, 0, '9', 60, ""},
    {{"--root", "--cycle=0"}, COMMAND_RUN, true, 0, SAVERSPEEDKEY, 0, ""},
    {{"--root", "--cycle", "86400"}, COMMAND_RUN, true, 0, SAVERSPEEDKEY, 86400, ""},
    {{"--window-id", "0x1a00007"}, COMMAND_RUN, true, 0x1a00007, SAVERSPEEDKEY, SAVERCYCLE, ""},
    {{"--window-id=27262983", "--root"},
     COMMAND_RUN,
     true,
     27262983,
     SAVERSPEEDKEY,
     SAVERCYCLE,
     ""},
    // Faults.
    {{"--speed"}, COMMAND_BAD, false, 0, 0, 0, "--speed needs a digit D"},
    {{"--speed", "10"}, COMMAND_BAD, false, 0, 0, 0, "--speed '10' is not a digit from 0 to 9"},
    {{"--speed", "x"}, COMMAND_BAD, false, 0, 0, 0, "--speed 'x' is not a digit from 0 to 9"},
    {{"--speed="}, COMMAND_BAD, false, 0, 0, 0, "--speed '' is not a digit from 0 to 9"},
    {{"--speed", "1", "--speed", "2"}, COMMAND_BAD, false, 0, 0, 0, "--speed is given twice"},
    {{"--cycle", "5"},
     COMMAND_BAD,
     false,
     0,
     0,
     0,
     "--cycle is for the saver, with --root or --window-id"},
    {{"--root", "--cycle"}, COMMAND_BAD, false, 0, 0, 0, "--cycle needs a number of seconds"},
    {{"--root", "--cycle", "86401"},
     COMMAND_BAD,
     false,
     0,
     0,
     0,
     "--cycle '86401' is not a whole number of seconds from 0 to 86400"},
    {{"--root", "--cycle", "-1"},
     COMMAND_BAD,
     false,
     0,
     0,
     0,
     "--cycle '-1' is not a whole number of seconds from 0 to 86400"},
    {{"--root", "--cycle", "1", "--cycle", "2"},
     COMMAND_BAD,
     false,
     0,
     0,
     0,
     "--cycle is given twice"},
    {{"--window-id"}, COMMAND_BAD, false, 0, 0, 0, "--window-id needs a window id"},
    {{"--window-id", "root"},
     COMMAND_BAD,
     false,
     0,
     0,
     0,
     "--window-id 'root' is not a window id (decimal, or hex after 0x)"},
    {{"--window-id", "1", "--window-id", "2"},
     COMMAND_BAD,
     false,
     0,
     0,
     0,
     "--window-id is given twice"},
    {{"--root", "--window"}, COMMAND_BAD, false, 0, 0, 0, "--window is not for the saver"},
    {{"--terminal", "--root"}, COMMAND_BAD, false, 0, 0, 0, "--terminal is not for the saver"},
    {{"--root", "--fullscreen"}, COMMAND_BAD, false, 0, 0, 0, "--fullscreen is not for the saver"},
    {{"--root", "--whole"}, COMMAND_BAD, false, 0, 0, 0, "--whole is not for the saver"},
    {{"--scale", "2", "--window-id", "5"},
     COMMAND_BAD,
     false,
     0,
     0,
     0,
     "--scale is not for the saver"},
};

// The same walk as eachcommand, over the saver's columns. Rows without the saver matter too: they
// show that a plain run keeps zeros in these fields, apart from a speed it was given.
TEST(commandline, saveroptions) {
    for (const savercase &c : SAVERCASES) {
        std::vector<const char *> argv = {"draxum"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const commandline got = readcommandline(int(argv.size()), argv.data());
        const std::string what = shown(c.args);
        ASSERT_EQ(got.kind, c.kind) << what << ": " << got.problem;
        EXPECT_STREQ(got.problem, c.problem) << what;
        if (c.kind != COMMAND_RUN) continue;
        EXPECT_EQ(got.options.saver, c.saver) << what;
        EXPECT_EQ(got.options.windowid, c.windowid) << what;
        EXPECT_EQ(got.options.speedkey, c.speedkey) << what;
        EXPECT_EQ(got.options.cycle, c.cycle) << what;
    }
}

// Window ids as xscreensaver and the MATE saver hand them over, and junk.
TEST(commandline, windowids) {
    // An id of 0 stands for refused text, so "0" and "0x0" fall in with the junk. The two long
    // forms are one number: 0x1a00007 is 26 * 1048576 + 7, or 27262983. The largest id is 32 bits
    // wide, and one more gives 0 in hex and decimal alike. Leading signs and blanks, which strtoul
    // alone would accept, are refused, and so is 1a, which has hex digits but no 0x.
    const struct {
        const char *text;
        unsigned long id;
    } IDS[] = {
        {"0x1a00007", 0x1a00007},
        {"0X1A00007", 0x1a00007},
        {"0xfFfF", 0xffff},
        {"27262983", 27262983},
        {"0x0000001", 1},
        {"0xffffffff", 0xffffffffu},
        {"4294967295", 0xffffffffu},
        // Not a window.
        {"", 0},
        {"0", 0},
        {"0x", 0},
        {"0x0", 0},
        {"x12", 0},
        {"12x", 0},
        {"1a", 0},
        {"-5", 0},
        {"+5", 0},
        {" 5", 0},
        {"5 ", 0},
        {"0x1g", 0},
        {"0x100000000", 0},
        {"4294967296", 0},
        {"99999999999999999999999", 0},
        {"0b101", 0},
    };
    // The brackets in the message show a leading or trailing blank, and the empty text.
    for (const auto &c : IDS) EXPECT_EQ(windowidof(c.text), c.id) << "[" << c.text << "]";
}

TEST(commandline, helpfitsonescreen) {
    // At most 24 lines of at most 80 columns, and it names every option.
    int lines = 0;
    // Each turn takes one line and moves p past its line feed, so the loop ends at the closing
    // zero.
    for (const char *p = COMMANDHELP; *p;) {
        const char *end = strchr(p, '\n');
        // Fatal, because the length and the step below need a real pointer; a null one could not
        // be counted from.
        ASSERT_NE(end, nullptr) << "the last line has no line feed";
        // The line feed is not counted. Bytes equal columns as long as the help is plain ASCII.
        EXPECT_LE(end - p, 80) << std::string(p, end);
        lines++;
        p = end + 1;
    }
    EXPECT_LE(lines, 24);
    // Each entry is looked for as a bare substring. The statuses carry a blank on both sides, so
    // that the 2 in 255 cannot pass for status 2.
    for (const char *option :
         {"--window", "--terminal", "--fullscreen", "--scale N", "--whole", "Alt+W", "--help",
          "--version", "--speed D", "--root", "--window-id ID", "--cycle SECONDS", "Esc",
          "Exit status", " 2 ", " 255 "})
        EXPECT_NE(strstr(COMMANDHELP, option), nullptr) << option;
}

// The forms an option with a value takes, in both programs alike.
TEST(arguments, optionforms) {
    const struct {
        std::vector<const char *> args; // after the program's name; the option at 1
        // OPTION_OTHER means the argument is not this option at all, as with a longer, shorter or
        // differently cased name; OPTION_NOVALUE means the name matched but the arguments ended
        // there.
        optionform form;
        // "" and nullptr differ here: "--scale=" has a value that is empty, "--scale" at the end
        // has none. In the joined form the first = divides, so "--scale=a=b" gives "a=b".
        const char *value;
        // The index of the last argument used: 2 when the value was an argument of its own, 1 when
        // it was joined by = or nothing was taken. Stepping on by one then reaches the next unread
        // argument.
        int next; // where the reading goes on
    } cases[] = {
        {{"--scale", "3"}, OPTION_VALUE, "3", 2},
        {{"--scale=3"}, OPTION_VALUE, "3", 1},
        {{"--scale="}, OPTION_VALUE, "", 1},
        {{"--scale=a=b"}, OPTION_VALUE, "a=b", 1},
        {{"--scale", ""}, OPTION_VALUE, "", 2},
        {{"--scale", "--crop"}, OPTION_VALUE, "--crop", 2},
        {{"--scale"}, OPTION_NOVALUE, nullptr, 1},
        {{"--scales", "3"}, OPTION_OTHER, nullptr, 1},
        {{"--scal", "3"}, OPTION_OTHER, nullptr, 1},
        {{"-scale", "3"}, OPTION_OTHER, nullptr, 1},
        {{"--Scale=3"}, OPTION_OTHER, nullptr, 1},
        {{"3"}, OPTION_OTHER, nullptr, 1},
    };
    for (const auto &c : cases) {
        std::vector<const char *> argv = {"prog"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        int i = 1;
        // Starts as null, and the rows without a value expect it to be null still; EXPECT_STREQ
        // counts two null pointers as equal.
        const char *value = nullptr;
        const optionform form = optionvalue(int(argv.size()), argv.data(), &i, "--scale", &value);
        const std::string what = shown(c.args);
        EXPECT_EQ(form, c.form) << what;
        EXPECT_STREQ(value, c.value) << what;
        EXPECT_EQ(i, c.next) << what;
    }
}

// Anything echoed stands on one line as plain text, and not a screenful.
TEST(arguments, quoting) {
    // Just at the limit of the rows that use it: 40 characters come back whole, and a 41st is
    // replaced by the dots.
    const std::string forty(40, 'a');
    const struct {
        std::string text;
        // The most characters of text to quote before the dots stand for the rest: 3 turns
        // "abcdef" into "abc...".
        int shown;
        // The size of the buffer with its closing zero, so 4 holds "abc". An escape needs four
        // places at once: "ab" and one escape take 2 + 4 + 1 = 7, and with 6 the escape is left
        // out whole.
        size_t room;
        const char *quoted;
    } cases[] = {
        {"plain text", 40, 200, "plain text"},
        {"", 40, 200, ""},
        {"a\nb", 40, 200, "a\\x0ab"},
        {"\x1b[2J\x1b]0;title\x07", 40, 200, "\\x1b[2J\\x1b]0;title\\x07"},
        {"\x7f\xff", 40, 200, "\\x7f\\xff"},
        {"caf\xc3\xa9", 40, 200, "caf\\xc3\\xa9"},
        {forty, 40, 200, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
        {forty + "b", 40, 200, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa..."},
        {"abcdef", 3, 200, "abc..."},
        // A small buffer takes what fits, whole escapes only.
        {"abcdef", 40, 4, "abc"},
        {"ab\x01", 40, 6, "ab"},
        {"ab\x01", 40, 7, "ab\\x01"},
    };
    for (const auto &c : cases) {
        // A row's room must not exceed this size, as quoteinto is told the room and not the true
        // length of the array.
        char out[256];
        const size_t n = quoteinto(out, c.room, c.text.c_str(), c.shown);
        EXPECT_STREQ(out, c.quoted) << c.text;
        // The return value is the length really written, without the closing zero, also when the
        // text was cut: 3 for "abcdef" in a room of 4. snprintf would report the length it had
        // wanted.
        EXPECT_EQ(n, strlen(c.quoted)) << c.text;
    }
    // quote keeps 40 characters: 80 go in and 43 come out, the dots included.
    EXPECT_STREQ(quote((forty + forty).c_str()).text, (forty + "...").c_str());
    // 301 characters with the slash. quotepath keeps 240 of them, far more than quote, so the
    // result is 243 long with its dots.
    const std::string longpath = "/" + std::string(300, 'p');
    EXPECT_STREQ(quotepath(longpath.c_str()).text, (longpath.substr(0, 240) + "...").c_str());
}

} // namespace
