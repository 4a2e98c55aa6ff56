// Where the renderer's picture goes: what happens to each kind of thing at
// OUT, that no signal and no file size limit leaves a temporary behind, and
// every way to call it wrongly. Each run is the real program in a directory
// of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iostream>
#include <poll.h>
#include <sched.h>
#include <set>
#include <string>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "render/picture.h"
#include "rendertest.h"

namespace {

// The same number goes into the expected picture and onto the command line of the runs compared
// with it, so changing it here keeps both sides in step.
constexpr int FRAMES = 100;

// The still the program should write for FRAMES frames, byte for byte.
bytes thestill() {
    // The expected bytes are worked out in this process, with no reference file to keep, so the
    // comparisons judge what arrived at OUT against encodepng's present output.
    const bytes screen = afterframes(FRAMES);
    bytes png;
    encodepng(screen.data(), SCREENW, SCREENW, SCREENH, 1, png);
    return png;
}

// Uses lstat, so a symlink is reported as itself and not as its target. For a missing path the
// struct stays zeroed, and mode 0 is no file type, so the checks on type fail plainly.
struct stat statof(const std::string &path) {
    struct stat st = {};
    lstat(path.c_str(), &st);
    return st;
}

// A failure comes back as a text that no expected target equals, so the comparison fails and shows
// why. readlink adds no terminating zero, which is why the string is built from the count n.
std::string linktext(const std::string &path) {
    char text[4096];
    const ssize_t n = readlink(path.c_str(), text, sizeof text);
    return n < 0 ? "(not a link)" : std::string(text, size_t(n));
}

// The stream is a temporary, closed at the end of its statement, so the text is on disk before the
// mode changes. The chmod sets the mode exactly, whatever the umask, and lets a 0444 file be
// filled first.
void writefile(const std::string &path, const std::string &text, mode_t mode) {
    std::ofstream(path) << text;
    chmod(path.c_str(), mode);
}

// Reads everything from fd until its writers are gone.
std::string drain(int fd) {
    std::string got;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        // An interrupted read says nothing about the end of the data. Taking it for the end would
        // cut the text short, so it is tried again.
        if (n < 0 && errno == EINTR) continue;
        // Zero comes once the last write end is closed, so a caller that still holds one itself
        // would wait here for good. Any other error also ends the loop, with what has come so far.
        if (n <= 0) break;
        got.append(buffer, size_t(n));
    }
    return got;
}

// Everything a FIFO's writer sends, without waiting for ever on one that
// never comes or stays silent (a run that replaced the FIFO instead).
std::string drainfifo(const std::string &path) {
    // Without O_NONBLOCK the open itself would wait for a writer, and a run that put a plain file
    // in the FIFO's place would never be one.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return "";
    std::string got;
    // Counts silent polls of 10 ms each, so 2000 of them make the 20 s. Each read that brings
    // bytes sets it back to 0: the limit is on silence, not on the whole transfer.
    for (int idle = 0; idle < 2000;) { // 20 s without a byte: a hang
        pollfd ready = {fd, POLLIN, 0};
        // Polling first matters: until a writer has opened the FIFO, a read would return 0, which
        // looks just like a writer that has gone. Linux reports nothing here until one has come.
        if (poll(&ready, 1, 10) <= 0) {
            ++idle;
            continue;
        }
        char buffer[65536];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            got.append(buffer, size_t(n));
            idle = 0;
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            break; // the writer has gone
        }
    }
    close(fd);
    return got;
}

// How the picture comes back in a case that is not a file.
enum class reader { none, fifo, stdoutpipe };

// What is at OUT before the run, and what is there after: the status and
// message, the directory's names, and each case's own look at the result
// (given the directory, the picture expected, and what a reader got).
struct outcase {
    const char *name;
    // May be null, when the case starts from an empty directory.
    std::function<void(const std::string &dir)> setup;
    // Handed to the program as it stands, so error messages are expected to quote this name, even
    // where it is a link to something else.
    std::string out;
    int status;
    std::string says; // in the one line on standard error; nothing when ""
    // Compared whole with the listing, names in subdirectories included, so a forgotten temporary
    // fails the case as surely as a missing file.
    std::set<std::string> after;
    std::function<void(const std::string &dir, const std::string &want, const std::string &read)>
        check;
    // Unless this names a reader, the check's last argument is an empty string.
    reader feed = reader::none;
    // Set where setup needs privileges: giving a file away with chown, or making a device node.
    bool rootonly = false;
};

// Since statof does not follow links, a symlink to a good picture fails here. Contents are
// compared inside EXPECT_TRUE so that a failure does not print two binary files.
void ispicture(const std::string &path, mode_t mode, const std::string &want) {
    const struct stat st = statof(path);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << path;
    EXPECT_EQ(st.st_mode & 07777, mode) << path;
    EXPECT_TRUE(slurp(path) == want) << path << " is not the picture";
}

// Works on files that setup filled with "old". The mode is checked as well, since a refused run
// must not have loosened it to get in.
void untouched(const std::string &path, mode_t mode) {
    EXPECT_EQ(statof(path).st_mode & 07777, mode) << path;
    EXPECT_TRUE(slurp(path) == "old") << path << " was written over";
}

// Each case gets a fresh directory, its setup, a reader thread if the output is a FIFO or pipe,
// and one run. Status, messages and directory are then compared with the table before the case's
// own check looks at the result.
TEST_F(renderer, eachkindofoutput) {
    const outcase cases[] = {
        {"nothing there: a new file with the usual mode",
         nullptr,
         "new.png",
         0,
         "",
         {"new.png"},
         [](auto &d, auto &want, auto &) { ispicture(d + "/new.png", 0644, want); }},
        {"a file: replaced, its mode kept",
         [](auto &d) { writefile(d + "/still.png", "old", 0644); },
         "still.png",
         0,
         "",
         {"still.png"},
         [](auto &d, auto &want, auto &) { ispicture(d + "/still.png", 0644, want); }},
        {"a private file stays private",
         [](auto &d) { writefile(d + "/still.png", "old", 0600); },
         "still.png",
         0,
         "",
         {"still.png"},
         [](auto &d, auto &want, auto &) { ispicture(d + "/still.png", 0600, want); }},
        {"a file of another owner and group keeps both",
         [](auto &d) {
             writefile(d + "/still.png", "old", 0640);
             // Giving a file to another owner takes root, so this case is marked rootonly. The
             // mode is 0640, unlike the 0644 of a new file, so a mode that was not carried over
             // shows too.
             ASSERT_EQ(chown((d + "/still.png").c_str(), 65534, 65534), 0);
         },
         "still.png",
         0,
         "",
         {"still.png"},
         [](auto &d, auto &want, auto &) {
             ispicture(d + "/still.png", 0640, want);
             EXPECT_EQ(statof(d + "/still.png").st_uid, 65534u);
             EXPECT_EQ(statof(d + "/still.png").st_gid, 65534u);
         },
         reader::none,
         true},
        {"a symlink: its target written, the link kept",
         [](auto &d) {
             // The target's 0600 differs from the mode a new file gets, so finding it afterwards
             // shows that the mode came from the target.
             writefile(d + "/target.png", "old", 0600);
             ASSERT_EQ(symlink("target.png", (d + "/link.png").c_str()), 0);
         },
         "link.png",
         0,
         "",
         {"link.png", "target.png"},
         [](auto &d, auto &want, auto &) {
             ispicture(d + "/target.png", 0600, want);
             EXPECT_EQ(linktext(d + "/link.png"), "target.png");
         }},
        {"a relative symlink is read from its own directory",
         [](auto &d) {
             writefile(d + "/target.png", "old", 0644);
             ASSERT_EQ(mkdir((d + "/sub").c_str(), 0755), 0);
             // From sub/ this leads to target.png in the test's directory. Read from the working
             // directory it would name a file one level higher, and target.png would still hold
             // "old".
             ASSERT_EQ(symlink("../target.png", (d + "/sub/link.png").c_str()), 0);
         },
         "sub/link.png",
         0,
         "",
         {"sub", "sub/link.png", "target.png"},
         [](auto &d, auto &want, auto &) {
             ispicture(d + "/target.png", 0644, want);
             EXPECT_EQ(linktext(d + "/sub/link.png"), "../target.png");
         }},
        {"links to nothing yet: the file made at their end",
         [](auto &d) {
             // Two links in a row, a.png to b.png to c.png, with only the last name missing.
             // Stopping after one step would replace b.png, which the check on its link text would
             // catch.
             ASSERT_EQ(symlink("b.png", (d + "/a.png").c_str()), 0);
             ASSERT_EQ(symlink("c.png", (d + "/b.png").c_str()), 0);
         },
         "a.png",
         0,
         "",
         {"a.png", "b.png", "c.png"},
         [](auto &d, auto &want, auto &) {
             ispicture(d + "/c.png", 0644, want);
             EXPECT_EQ(linktext(d + "/a.png"), "b.png");
             EXPECT_EQ(linktext(d + "/b.png"), "c.png");
         }},
        {"a loop of links",
         [](auto &d) {
             // Each link names the other, so following them reaches no file. The run must give up
             // with the system's own message for that and leave both links.
             ASSERT_EQ(symlink("b.png", (d + "/a.png").c_str()), 0);
             ASSERT_EQ(symlink("a.png", (d + "/b.png").c_str()), 0);
         },
         "a.png",
         1,
         "cannot write 'a.png': Too many levels of symbolic links",
         {"a.png", "b.png"},
         [](auto &d, auto &, auto &) { EXPECT_EQ(linktext(d + "/a.png"), "b.png"); }},
        {"a read-only file: refused, left as it was",
         [](auto &d) { writefile(d + "/ro.png", "old", 0444); },
         "ro.png",
         1,
         "cannot write 'ro.png': it is read-only",
         {"ro.png"},
         [](auto &d, auto &, auto &) { untouched(d + "/ro.png", 0444); }},
        {"a read-only file through a symlink",
         [](auto &d) {
             // Root can open a 0444 file for writing, so the refusal cannot rest on a failed open
             // when the tests run as root. The message names link.png, as given, while the mode
             // that counts is the target's.
             writefile(d + "/ro.png", "old", 0444);
             ASSERT_EQ(symlink("ro.png", (d + "/link.png").c_str()), 0);
         },
         "link.png",
         1,
         "cannot write 'link.png': it is read-only",
         {"link.png", "ro.png"},
         [](auto &d, auto &, auto &) { untouched(d + "/ro.png", 0444); }},
        {"a FIFO: its reader gets the picture, and it stays a FIFO",
         [](auto &d) { ASSERT_EQ(mkfifo((d + "/fifo").c_str(), 0600), 0); },
         "fifo",
         0,
         "",
         {"fifo"},
         [](auto &d, auto &want, auto &read) {
             // A run that renamed a finished file over the name would leave a regular file here,
             // and the reader would have got nothing.
             EXPECT_TRUE(S_ISFIFO(statof(d + "/fifo").st_mode));
             EXPECT_TRUE(read == want) << "the reader got " << read.size() << " bytes";
         },
         reader::fifo},
        // The machine's own /dev/stdout is tried in devicesstaydevices.
        {"a link to standard output, as /dev/stdout is, on a pipe",
         [](auto &d) { ASSERT_EQ(symlink("/proc/self/fd/1", (d + "/stdout").c_str()), 0); },
         "stdout",
         0,
         "",
         {"stdout"},
         [](auto &d, auto &want, auto &read) {
             // /proc/self belongs to whichever process opens it, so inside the run this link leads
             // to the run's own standard output, which is the pipe set up in the loop below.
             EXPECT_TRUE(read == want) << "the pipe got " << read.size() << " bytes";
             EXPECT_EQ(linktext(d + "/stdout"), "/proc/self/fd/1");
         },
         reader::stdoutpipe},
        {"a directory: refused",
         [](auto &d) { ASSERT_EQ(mkdir((d + "/sub.png").c_str(), 0755), 0); },
         "sub.png",
         1,
         "cannot write 'sub.png': Is a directory",
         {"sub.png"},
         [](auto &d, auto &, auto &) { EXPECT_TRUE(S_ISDIR(statof(d + "/sub.png").st_mode)); }},
        {"a socket: refused",
         [](auto &d) {
             const int s = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un at = {};
             at.sun_family = AF_UNIX;
             snprintf(at.sun_path, sizeof at.sun_path, "%s/sock.png", d.c_str());
             // bind is what creates the name in the directory. It outlasts the close below, so the
             // run finds a socket that nobody listens on.
             ASSERT_EQ(bind(s, reinterpret_cast<sockaddr *>(&at), sizeof at), 0);
             close(s);
         },
         "sock.png",
         1,
         "cannot write 'sock.png': it is a socket",
         {"sock.png"},
         [](auto &d, auto &, auto &) { EXPECT_TRUE(S_ISSOCK(statof(d + "/sock.png").st_mode)); }},
        {"a block device: refused",
         [](auto &d) {
             // Only root may make a device node, hence the rootonly flag at the end of this case.
             ASSERT_EQ(mknod((d + "/disk.png").c_str(), S_IFBLK | 0600, makedev(7, 250)), 0);
         },
         "disk.png",
         1,
         "cannot write 'disk.png': it is a block device",
         {"disk.png"},
         [](auto &d, auto &, auto &) { EXPECT_TRUE(S_ISBLK(statof(d + "/disk.png").st_mode)); },
         reader::none,
         true},
    };
    // Worked out once, as each case draws the same frames, and kept as a string to compare with
    // what slurp and the readers return.
    const std::string picture = [] {
        const bytes png = thestill();
        return std::string(png.begin(), png.end());
    }();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Skips this one case. GTEST_SKIP would leave the whole test and lose the cases after it.
        if (c.rootonly && geteuid() != 0) {
            std::cout << "skipped without root: " << c.name << "\n";
            continue;
        }
        removeall(dir);
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
        // A failed ASSERT inside a setup leaves just that lambda. The run still follows, with the
        // failure already recorded.
        if (c.setup) c.setup(dir);

        std::string read;
        std::thread readerthread;
        runoptions options;
        int pipeends[2] = {-1, -1};
        if (c.feed == reader::fifo) {
            // Started before the run, because opening a FIFO for writing normally waits until
            // someone has it open for reading.
            readerthread = std::thread([&] { read = drainfifo(dir + "/fifo"); });
        } else if (c.feed == reader::stdoutpipe) {
            ASSERT_EQ(pipe2(pipeends, O_CLOEXEC), 0);
            options.outfd = pipeends[1];
            readerthread = std::thread([&] { read = drain(pipeends[0]); });
            // Ours closed once the child has its own, so the reader sees the end.
            options.meanwhile = [&](pid_t) { close(pipeends[1]); };
        }
        const run r = runrender({std::to_string(FRAMES), c.out}, dir, options);
        // The join comes before the read end is closed, which the thread is still using, and
        // before the checks look at the string it fills.
        if (readerthread.joinable()) readerthread.join();
        if (pipeends[0] >= 0) close(pipeends[0]);

        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.says.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            // A substring is enough for the message, as some texts may go on after it. The newline
            // count then holds the output to a single line.
            EXPECT_NE(r.err.find("draxum-render: " + c.says), std::string::npos) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
        // On the pipe case standard output went to the reader thread, so there is nothing to say
        // about it here.
        if (c.feed != reader::stdoutpipe) {
            EXPECT_EQ(r.out, "");
        }
        // Taken after the program has ended, so whatever it meant to tidy away must be gone by
        // now.
        EXPECT_EQ(listing(dir), c.after);
        c.check(dir, picture, read);
    }
}

// The machine's devices, as root, in a mount namespace of our own with a
// tmpfs on /dev, so that a fault could harm nothing outside it: /dev/null
// takes the picture and stays a device, /dev/full is a clean error and stays
// one, and /dev/stdout on a pipe gives the pipe the picture and stays a link.
TEST_F(renderer, devicesstaydevices) {
    if (geteuid() != 0) GTEST_SKIP() << "a private mount namespace needs root";
    const bytes png = thestill();
    const std::string picture(png.begin(), png.end());
    int results[2];
    ASSERT_EQ(pipe(results), 0);
    // A process that has moved to another mount namespace cannot simply step back, so a child does
    // it. Its test results would be lost with it, so it reports as text through a pipe and the
    // parent does the judging.
    const pid_t child = fork();
    if (child == 0) {
        close(results[0]);
        // Exits with 0 and a line starting with "skip ", which the parent turns into a skipped
        // test and not a failure. _exit leaves out the exit handlers and buffered output copied
        // from the parent.
        auto refuse = [&](const char *why) {
            dprintf(results[1], "skip %s: %s\n", why, strerror(errno));
            _exit(0);
        };
        if (unshare(CLONE_NEWNS) != 0) refuse("unshare(CLONE_NEWNS)");
        // A new namespace starts with the old one's sharing settings. Where / is shared, the tmpfs
        // below would otherwise show up on the real /dev as well, so this has to come before it.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            refuse("making / private");
        if (mount("tmpfs", "/dev", "tmpfs", MS_NOSUID, "mode=0755") != 0) refuse("a tmpfs on /dev");
        if (mknod("/dev/null", S_IFCHR | 0666, makedev(1, 3)) != 0 ||
            mknod("/dev/full", S_IFCHR | 0666, makedev(1, 7)) != 0 ||
            symlink("/proc/self/fd/1", "/dev/stdout") != 0)
            refuse("making the devices");
        for (const char *device : {"/dev/null", "/dev/full", "/dev/stdout"}) {
            int ends[2];
            if (pipe2(ends, O_CLOEXEC) != 0) refuse("pipe2");
            std::string got;
            std::thread reader([&] { got = drain(ends[0]); });
            runoptions options;
            options.outfd = ends[1];
            options.meanwhile = [&](pid_t) { close(ends[1]); };
            const run r = runrender({std::to_string(FRAMES), device}, dir, options);
            reader.join();
            close(ends[0]);
            struct stat st = {};
            // lstat again, so that /dev/stdout counts as a link and not as the pipe behind it.
            lstat(device, &st);
            const char *kind = S_ISCHR(st.st_mode) ? "device" : S_ISLNK(st.st_mode) ? "link" : "?";
            // One line for each device. The error text brings its own newline, so one is added
            // only when there is none, which is why the expected lines for good runs end in a
            // comma, a space and the newline. Three names in /dev means no temporary was left
            // there.
            dprintf(results[1], "%s %d %s, %zu names, %s, %s", device, r.status, kind,
                    listing("/dev").size(),
                    got.empty()      ? "nothing out"
                    : got == picture ? "the picture out"
                                     : "wrong out",
                    r.err.empty() ? "\n" : r.err.c_str());
        }
        _exit(0);
    }
    // With this copy of the write end open, the drain below would not see the end even after the
    // child had gone.
    close(results[1]);
    // Read before waiting: a child stuck on a full pipe would not exit, and waitpid would then
    // hang.
    const std::string got = drain(results[0]);
    close(results[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << got;
    if (got.rfind("skip ", 0) == 0) GTEST_SKIP() << "no private mount namespace here: " << got;
    EXPECT_EQ(got, "/dev/null 0 device, 3 names, nothing out, \n"
                   "/dev/full 1 device, 3 names, nothing out, draxum-render: cannot write "
                   "'/dev/full': No space left on device\n"
                   "/dev/stdout 0 link, 3 names, the picture out, \n");
}

// Signals that end the program by default, as the program ends by them: the
// signal's own status, and no temporary beside OUT. Each run is under way
// (it has its file open) when the signal comes. The real build's file has no
// name while it is written, so even SIGKILL leaves nothing; the build for
// systems without unnamed files has a hidden one, which each signal that can
// be caught takes with it. SIGXFSZ is ignored (a file over the size limit is
// a write error instead), so the run goes on until SIGTERM.
TEST_F(renderer, nosignalleavesatemporary) {
    std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,    SIGTRAP, SIGABRT,
                                SIGBUS,  SIGFPE,  SIGUSR1,   SIGSEGV,   SIGUSR2, SIGPIPE,
                                SIGALRM, SIGTERM, SIGXCPU,   SIGVTALRM, SIGPROF, SIGIO,
                                SIGPWR,  SIGSYS,  SIGSTKFLT, SIGXFSZ};
    // The C library settles these bounds at run time, so they cannot stand in the list above.
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) signals.push_back(sig);
    const struct {
        const char *binary;
        bool unnamed;
    } builds[] = {{RENDERBINARY, true}, {NAMEDRENDERBINARY, false}};
    for (const auto &build : builds) {
        std::vector<int> sent = signals;
        // SIGKILL gives a program no chance to remove a file, so it is tried just where the file
        // has no name to remove.
        if (build.unnamed) sent.push_back(SIGKILL);
        for (int sig : sent) {
            SCOPED_TRACE(std::string(build.binary) + ", signal " + std::to_string(sig) + " (" +
                         strsignal(sig) + ")");
            removeall(dir);
            ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
            bool underway = false;
            std::set<std::string> during;
            runoptions options;
            options.binary = build.binary;
            options.meanwhile = [&](pid_t pid) {
                // These are stored and checked after the run: the callback's part is to catch the
                // moment when the file is open, look at the directory, then send the signal.
                underway = writinginto(pid, dir);
                during = listing(dir);
                const std::string io = "/proc/" + std::to_string(pid) + "/io";
                // Reads the kernel's count of bytes the process has passed to write calls. The
                // label is 7 characters long, so "wchar: 5120" gives 5120; text without the label
                // gives -1.
                const auto written = [&io] {
                    const std::string text = slurp(io);
                    const size_t at = text.find("wchar: ");
                    return at == std::string::npos ? -1 : std::stoll(text.substr(at + 7));
                };
                // Must be read before the signal is sent, or growth seen later would not prove
                // that the run outlived it.
                const long long before = written();
                kill(pid, sig);
                if (sig != SIGXFSZ) return;
                // Still writing after it: then it was ignored.
                for (int i = 0; i < 2000 && written() <= before; ++i) usleep(10000);
                kill(pid, SIGTERM);
            };
            // The largest frame count the program accepts, so the run is still going when the
            // signal arrives. With --every the file is written along the way, not just at the end.
            const run r = runrender({"1000000000", "big.png", "--every", "1000"}, dir, options);
            EXPECT_TRUE(underway);
            if (build.unnamed) {
                EXPECT_EQ(during, std::set<std::string>{}) << "the temporary has a name";
            } else {
                // An ASSERT, because the next line reads the first name and an empty set has none.
                ASSERT_EQ(during.size(), 1u);
                EXPECT_EQ(during.begin()->rfind(".draxum-render-", 0), 0u) << *during.begin();
            }
            // The run must end by the very signal sent, not by an exit code, except for SIGXFSZ,
            // where the SIGTERM sent afterwards is what ends it.
            EXPECT_EQ(r.signal, sig == SIGXFSZ ? SIGTERM : sig) << r.err;
            EXPECT_EQ(listing(dir), std::set<std::string>{});
        }
    }
}

// Past the file size limit (ulimit -f): one line that says so, status 1,
// nothing left, in either build, for a still written at the end and for a
// preview written as it goes.
TEST_F(renderer, filesizelimitisacleanerror) {
    for (const char *binary : {RENDERBINARY, NAMEDRENDERBINARY}) {
        for (const auto &args : {std::vector<std::string>{"2500", "big.png"},
                                 std::vector<std::string>{"2500", "big.png", "--every", "100"}}) {
            SCOPED_TRACE(std::string(binary) + " " + args[0] + " " + args[1] +
                         (args.size() > 2 ? " --every" : ""));
            // Written anew for each run, so each one starts with an old picture that the failure
            // must leave whole.
            writefile(dir + "/big.png", "old", 0644);
            runoptions options;
            options.binary = binary;
            // Has to stay below the size of both the still and the preview, or the run would
            // succeed and show nothing about the limit.
            options.filelimit = 16384;
            const run r = runrender(args, dir, options);
            // By default, going over the limit kills a process with SIGXFSZ. Zero here shows that
            // the run met it as a failed write and ended by itself.
            EXPECT_EQ(r.signal, 0);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "draxum-render: cannot write 'big.png': File too large\n");
            EXPECT_EQ(listing(dir), std::set<std::string>{"big.png"});
            untouched(dir + "/big.png", 0644);
        }
    }
}

// Every way to call it wrongly: one line on standard error that names the
// problem, the status, and nothing left behind. The directory holds a
// subdirectory and files to write into or over.
TEST_F(renderer, errors) {
    // Status 2 is for a command line that makes no sense, 1 for an output that cannot be written.
    // Crop limits depend on one another: with X at 600, 640 - 600 = 40 columns are left, so a W of
    // 41 is reported as over 40.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string names;
    } cases[] = {
        {{}, 2, "FRAMES and OUT are missing"},
        {{"5"}, 2, "OUT is missing"},
        {{"abc", "o.png"}, 2, "FRAMES 'abc' is not a whole number"},
        {{"12x", "o.png"}, 2, "FRAMES '12x' is not a whole number"},
        {{"+5", "o.png"}, 2, "FRAMES '+5' is not a whole number"},
        {{" 5", "o.png"}, 2, "FRAMES ' 5' is not a whole number"},
        {{"1.5", "o.png"}, 2, "FRAMES '1.5' is not a whole number"},
        {{"", "o.png"}, 2, "FRAMES is empty"},
        {{"-1", "o.png"}, 2, "FRAMES '-1' is negative"},
        {{"1000000001", "o.png"}, 2, "FRAMES '1000000001' is over 1000000000"},
        {{"99999999999999999999999", "o.png"}, 2, "is over 1000000000"},
        {{"5", ""}, 2, "OUT is empty"},
        {{"5", "o.png", "extra"}, 2, "extra argument 'extra'"},
        {{"5", "o.png", "--fast"}, 2, "unknown option '--fast'"},
        {{"-x", "5", "o.png"}, 2, "unknown option '-x'"},
        {{"5", "o.png", "--every"}, 2, "--every needs K"},
        {{"5", "o.png", "--every", "0"}, 2, "K '0' is below 1"},
        {{"5", "o.png", "--every", "x"}, 2, "K 'x' is not a whole number"},
        {{"5", "o.png", "--every", "-2"}, 2, "K '-2' is negative"},
        {{"5", "o.png", "--every", "2", "--every", "3"}, 2, "--every is given twice"},
        {{"5", "o.png", "--scale"}, 2, "--scale needs N"},
        {{"5", "o.png", "--scale", "0"}, 2, "--scale N '0' is below 1"},
        {{"5", "o.png", "--scale", "17"}, 2, "--scale N '17' is over 16"},
        {{"5", "o.png", "--scale", "2", "--scale", "2"}, 2, "--scale is given twice"},
        {{"5", "o.png", "--crop"}, 2, "--crop needs X,Y,W,H"},
        {{"5", "o.png", "--crop", "1,2,3"}, 2, "--crop '1,2,3' is not X,Y,W,H"},
        {{"5", "o.png", "--crop", "1,2,3,4,5"}, 2, "--crop '1,2,3,4,5' is not X,Y,W,H"},
        {{"5", "o.png", "--crop", "1,2,,4"}, 2, "--crop W is empty"},
        {{"5", "o.png", "--crop", "a,2,3,4"}, 2, "--crop X 'a' is not a whole number"},
        {{"5", "o.png", "--crop", "640,0,1,1"}, 2, "--crop X '640' is over 639"},
        {{"5", "o.png", "--crop", "0,480,1,1"}, 2, "--crop Y '480' is over 479"},
        {{"5", "o.png", "--crop", "600,0,41,1"}, 2, "--crop W '41' is over 40"},
        {{"5", "o.png", "--crop", "0,0,1,0"}, 2, "--crop H '0' is below 1"},
        // A file's name says what it holds.
        {{"5", "o.jpg"}, 2, "OUT 'o.jpg' does not end in .png or .apng"},
        {{"5", "o"}, 2, "OUT 'o' does not end in .png or .apng"},
        {{"5", "o.png.bak"}, 2, "OUT 'o.png.bak' does not end in .png or .apng"},
        {{"5", "notes.txt"}, 2, "OUT 'notes.txt' does not end in .png or .apng"},
        {{"5", "sub/o.jpg"}, 2, "OUT 'sub/o.jpg' does not end in .png or .apng"},
        {{"5", "nodir/o.png"}, 1, "cannot write 'nodir/o.png': No such file or directory"},
        {{"5", "file/o.png"}, 1, "cannot write 'file/o.png': Not a directory"},
        {{"5", "sub"}, 1, "cannot write 'sub': Is a directory"},
        {{"5", "sub/"}, 1, "cannot write 'sub/'"},
        {{"5", "sub", "--every", "2"}, 1, "cannot write 'sub': Is a directory"},
    };
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
    std::ofstream(dir + "/file") << "kept";
    // An existing file with a name the program must not accept, so a run that wrote before
    // checking the ending would show in its contents.
    std::ofstream(dir + "/notes.txt") << "kept";
    const std::set<std::string> before = listing(dir);
    for (const auto &c : cases) {
        std::string call;
        // Quotes around each argument keep an empty one, or one with a leading space, visible in
        // the trace.
        for (const auto &a : c.args) call += " '" + a + "'";
        SCOPED_TRACE("draxum-render" + call);
        const run r = runrender(c.args, dir);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.names), std::string::npos) << r.err;
        EXPECT_EQ(r.err.rfind("draxum-render: ", 0), 0u) << r.err;
        // Needed before the next check: on empty text, find gives npos and size() - 1 wraps round
        // to the same value, so a silent failure would pass as one line.
        ASSERT_FALSE(r.err.empty());
        // The first newline must be the last character, which rules out both a second line and an
        // unfinished one.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "not one line: " << r.err;
        EXPECT_EQ(r.out, "");
        // Compares names only; the two checks below cover what the files hold.
        EXPECT_EQ(listing(dir), before);
        EXPECT_EQ(slurp(dir + "/file"), "kept");
        EXPECT_EQ(slurp(dir + "/notes.txt"), "kept");
    }
}

} // namespace
