// Where the window module is looked for, against folders made for each case
// as a copied program, a build tree or an install would have them; what is
// opened as the module (regular files only, and never an open that waits);
// and the program's own folder found without /proc.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/posix/regularfile.h"
#include "platform/window/windowload.h"

namespace {

// The table in findmodule writes this name as M at the end of a path.
constexpr const char *MODULE = "draxum-window.so";

// A hang guard: should fn not return within ten seconds (an open waiting on
// a FIFO for a writer), every FIFO in fifos is opened for writing, which
// lets such an open go on, and the call counts as a hang.
bool returnsintime(const std::function<void()> &fn, const std::vector<std::string> &fifos) {
    std::mutex m;
    std::condition_variable cv;
    // Guarded by m and tested by the guard's wait, so a call that finishes before the guard starts
    // to wait is still seen.
    bool done = false;
    std::atomic<bool> rescued{false};
    std::thread guard([&] {
        std::unique_lock<std::mutex> lock(m);
        // wait_for gives the predicate's value: true once fn has returned, false if ten seconds
        // pass first.
        if (cv.wait_for(lock, std::chrono::seconds(10), [&] { return done; })) return;
        rescued = true;
        for (const std::string &f : fifos) {
            // With O_NONBLOCK, opening a FIFO for writing fails at once when nobody is reading, so
            // the guard cannot get stuck itself. If fn is waiting to open it for reading, this
            // open succeeds and releases it.
            const int fd = open(f.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) close(fd);
        }
    });
    fn();
    {
        // The lock is held for this block alone. Joining with it still held would deadlock, as the
        // guard needs m again to leave its wait.
        std::lock_guard<std::mutex> lock(m);
        done = true;
    }
    cv.notify_all();
    // The guard uses the locals above by reference, so it has to end before they do. After the
    // join, rescued has its final value.
    guard.join();
    return !rescued;
}

// Gives each test a new folder of its own under /tmp and removes it afterwards. The helpers take
// paths relative to that folder.
class folders : public ::testing::Test {
  protected:
    std::string root;

    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char name[] = "/tmp/test_windowload_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        root = name;
    }
    void TearDown() override {
        // rm removes symlinks themselves and does not follow them, so the links to /dev/null and
        // /dev/tty leave the devices alone.
        const std::string command = "rm -rf '" + root + "'";
        EXPECT_EQ(system(command.c_str()), 0);
    }

    std::string at(const std::string &rel) const { return root + "/" + rel; }

    void makedirs(const std::string &rel) const {
        const std::string path = at(rel);
        // Each pass makes the path up to the next slash, and the last one, with slash at npos,
        // makes the whole path. For "lib/draxum" that is root/lib, then root/lib/draxum.
        for (size_t slash = root.size() + 1; slash != std::string::npos;) {
            slash = path.find('/', slash + 1);
            // The result is ignored because a folder may already be there, as bin is when a case
            // places something in it.
            mkdir(path.substr(0, slash).c_str(), 0755);
        }
    }

    // What is at rel: "file", "dir", "fifo", "socket", "link:TARGET"
    // (a symlink), "none".
    void place(const std::string &rel, const std::string &what) const {
        // A word that matches no branch, such as "none", makes the parent folders and nothing
        // else. A failed ASSERT here returns from place but does not stop the test that called it.
        const std::string path = at(rel);
        const size_t slash = rel.rfind('/');
        if (slash != std::string::npos) makedirs(rel.substr(0, slash));
        if (what == "file") {
            const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ASSERT_GE(fd, 0) << path;
            ASSERT_EQ(write(fd, "module", 6), 6);
            close(fd);
        } else if (what == "dir") {
            ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path;
        } else if (what == "fifo") {
            ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
        } else if (what == "socket") {
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un a = {};
            a.sun_family = AF_UNIX;
            // sun_path is a short fixed array and the copy includes the NUL, so the path must be
            // strictly shorter than it.
            ASSERT_LT(path.size(), sizeof a.sun_path);
            memcpy(a.sun_path, path.c_str(), path.size() + 1);
            ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0) << path;
            // bind made the socket's entry in the file system, and closing the descriptor does not
            // remove it, so the path goes on being a socket.
            close(fd);
        } else if (what.rfind("link:", 0) == 0) {
            std::string target = what.substr(5);
            // A relative target would be resolved from the link's own folder: out/real.so linked
            // from bin would mean bin/out/real.so. Making it absolute puts it under root. The
            // target need not exist, which the dangling cases use.
            if (target[0] != '/') target = at(target);
            ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << path;
        }
    }
};

// The joining works on the text alone, since most of these folders need not exist. "." and doubled
// slashes vanish, ".." takes off one folder and stops at "/", and an absolute rel replaces dir:
// /usr/bin with four ".." and lib/draxum gives /lib/draxum.
TEST(windowload, joinfolder) {
    const struct {
        const char *dir, *rel, *joined;
    } cases[] = {
        {"/a/bin", "../lib/draxum", "/a/lib/draxum"},
        {"/a/bin", "../lib/x86_64-linux-gnu/draxum", "/a/lib/x86_64-linux-gnu/draxum"},
        {"/a/bin", ".", "/a/bin"},
        {"/a/bin/", "./../../lib", "/lib"},
        {"/", "../x", "/x"},
        {"/a/b", "../..", "/"},
        {"/a", "/opt/lib/draxum", "/opt/lib/draxum"},
        {"/a", "/opt//lib/./draxum/", "/opt/lib/draxum"},
        {"/usr/bin", "../../../../lib/draxum", "/lib/draxum"},
    };
    for (const auto &c : cases) {
        char out[PATH_MAX];
        // An assert, because out has no defined content to compare if the join fails.
        ASSERT_TRUE(joinfolder(out, sizeof out, c.dir, c.rel)) << c.dir << " + " << c.rel;
        EXPECT_STREQ(out, c.joined) << c.dir << " + " << c.rel;
    }
    // The size has to suit the joined result, not the parts: "/abc/defghij" needs 13 bytes and
    // fails in 8, while "/abc" with "../def" is longer than that as written but comes down to
    // "/def", which takes 5.
    char small[8];
    EXPECT_FALSE(joinfolder(small, sizeof small, "/abc", "defghij"));
    EXPECT_TRUE(joinfolder(small, sizeof small, "/abc", "../def"));
    EXPECT_STREQ(small, "/def");
}

// The program at bin/, the install's folder at lib/draxum (../lib/draxum
// from bin/) or at abs/draxum given whole.
TEST_F(folders, findmodule) {
    // The program's folder is searched first, then the install's, and the search stops at a
    // regular file. Anything else is passed over, but the first such entry is reported if no
    // module turns up. A folder that is both is listed once, and a relative install folder cannot
    // be searched when the program's is unknown.
    const struct {
        const char *what;
        std::vector<std::pair<std::string, std::string>> made; // rel, what
        bool programknown;
        const char *installdir; // "ABS": root/abs/draxum
        modulefound found;
        const char *path; // relative to root; "" for none
        const char *kind;
        std::vector<std::string> places; // relative to root
    } cases[] = {
        {"beside the program",
         {{"bin/M", "file"}},
         true,
         "../lib/draxum",
         MODULE_FOUND,
         "bin/M",
         nullptr,
         {"bin"}},
        {"in the install's folder",
         {{"lib/draxum/M", "file"}},
         true,
         "../lib/draxum",
         MODULE_FOUND,
         "lib/draxum/M",
         nullptr,
         {"bin", "lib/draxum"}},
        {"beside comes first",
         {{"bin/M", "file"}, {"lib/draxum/M", "file"}},
         true,
         "../lib/draxum",
         MODULE_FOUND,
         "bin/M",
         nullptr,
         {"bin"}},
        {"an absolute install folder",
         {{"abs/draxum/M", "file"}},
         true,
         "ABS",
         MODULE_FOUND,
         "abs/draxum/M",
         nullptr,
         {"bin", "abs/draxum"}},
        {"the program's folder unknown",
         {{"abs/draxum/M", "file"}},
         false,
         "ABS",
         MODULE_FOUND,
         "abs/draxum/M",
         nullptr,
         {"abs/draxum"}},
        {"unknown, and nowhere else to look",
         {{"lib/draxum/M", "file"}},
         false,
         "../lib/draxum",
         MODULE_ABSENT,
         "",
         nullptr,
         {}},
        {"absent",
         {{"bin/other", "file"}},
         true,
         "../lib/draxum",
         MODULE_ABSENT,
         "",
         nullptr,
         {"bin", "lib/draxum"}},
        {"the install's folder is the program's",
         {},
         true,
         ".",
         MODULE_ABSENT,
         "",
         nullptr,
         {"bin"}},
        {"a symlink to it, as the build tree has",
         {{"out/real.so", "file"}, {"bin/M", "link:out/real.so"}},
         true,
         "../lib/draxum",
         MODULE_FOUND,
         "bin/M",
         nullptr,
         {"bin"}},
        {"a symlink to nothing",
         {{"bin/M", "link:out/gone"}},
         true,
         "../lib/draxum",
         MODULE_ABSENT,
         "",
         nullptr,
         {"bin", "lib/draxum"}},
        {"a FIFO beside",
         {{"bin/M", "fifo"}},
         true,
         "../lib/draxum",
         MODULE_NOTREGULAR,
         "bin/M",
         "a FIFO",
         {"bin", "lib/draxum"}},
        {"a FIFO in the install's folder",
         {{"lib/draxum/M", "fifo"}},
         true,
         "../lib/draxum",
         MODULE_NOTREGULAR,
         "lib/draxum/M",
         "a FIFO",
         {"bin", "lib/draxum"}},
        {"a directory beside",
         {{"bin/M", "dir"}},
         true,
         "../lib/draxum",
         MODULE_NOTREGULAR,
         "bin/M",
         "a directory",
         {"bin", "lib/draxum"}},
        {"a socket beside",
         {{"bin/M", "socket"}},
         true,
         "../lib/draxum",
         MODULE_NOTREGULAR,
         "bin/M",
         "a socket",
         {"bin", "lib/draxum"}},
        {"a device beside",
         {{"bin/M", "link:/dev/null"}},
         true,
         "../lib/draxum",
         MODULE_NOTREGULAR,
         "bin/M",
         "a character device",
         {"bin", "lib/draxum"}},
        {"a FIFO beside, the module installed",
         {{"bin/M", "fifo"}, {"lib/draxum/M", "file"}},
         true,
         "../lib/draxum",
         MODULE_FOUND,
         "lib/draxum/M",
         nullptr,
         {"bin", "lib/draxum"}},
        {"the first odd one is named",
         {{"bin/M", "dir"}, {"lib/draxum/M", "fifo"}},
         true,
         "../lib/draxum",
         MODULE_NOTREGULAR,
         "bin/M",
         "a directory",
         {"bin", "lib/draxum"}},
        {"a symlink loop",
         {{"bin/M", "link:bin/draxum-window.so"}},
         true,
         "../lib/draxum",
         MODULE_UNREADABLE,
         "bin/M",
         nullptr,
         {"bin", "lib/draxum"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The star is outside the quotes so that the shell expands it: root stays and its contents
        // go, leaving nothing from the case before.
        ASSERT_EQ(system(("rm -rf '" + root + "'/*").c_str()), 0);
        makedirs("bin");
        std::vector<std::string> fifos;
        for (const auto &[rel, what] : c.made) {
            std::string name = rel;
            // Cuts off the M but keeps the slash, so bin/M becomes bin/draxum-window.so. Link
            // targets are not translated, which is why the loop case spells the name out to make a
            // link to itself.
            if (name.size() >= 2 && name.compare(name.size() - 2, 2, "/M") == 0)
                name = name.substr(0, name.size() - 1) + MODULE;
            place(name, what);
            if (what == "fifo") fifos.push_back(at(name));
        }
        // "ABS" is replaced here because root is not known until the test runs. Other values are
        // passed on as they stand.
        const std::string install =
            strcmp(c.installdir, "ABS") == 0 ? at("abs/draxum") : c.installdir;
        const std::string bin = at("bin");
        modulesearch s;
        ASSERT_TRUE(returnsintime(
            [&] { findmodule(c.programknown ? bin.c_str() : nullptr, install.c_str(), MODULE, s); },
            fifos))
            << "the search waited on a FIFO";
        EXPECT_EQ(s.found, c.found);
        std::string want = c.path;
        if (!want.empty()) want = at(want.substr(0, want.size() - 1) + MODULE);
        // An absent module has no path to compare, so s.path is left unread then and both sides
        // are empty.
        EXPECT_EQ(std::string(s.found == MODULE_ABSENT ? "" : s.path), want);
        EXPECT_STREQ(s.kind, c.kind);
        // The link to itself makes the system give up with ELOOP, and the search has to pass that
        // error on.
        if (c.found == MODULE_UNREADABLE) {
            EXPECT_EQ(s.error, ELOOP);
        }
        // Where it was looked, up to where it was found.
        std::vector<std::string> places;
        // The list is compared whole and in order, so it also shows that a module beside the
        // program ends the search before the install's folder.
        for (int i = 0; i < s.nplaces; i++) places.push_back(s.places[i]);
        std::vector<std::string> wantplaces;
        for (const std::string &p : c.places) wantplaces.push_back(at(p));
        EXPECT_EQ(places, wantplaces);
    }
}

// Only a regular file is opened, and nothing else waits or is opened at all.
TEST_F(folders, openregular) {
    // The error column applies when nothing opens and no kind is named. Rows that name a kind
    // leave it at 0, and it is not checked for them.
    const struct {
        const char *what;
        bool opens;
        const char *kind;
        int error; // when it does not open and kind is null
    } cases[] = {
        {"file", true, nullptr, 0},
        {"link:x/target", true, nullptr, 0},
        {"none", false, nullptr, ENOENT},
        {"link:x/gone", false, nullptr, ENOENT},
        {"dir", false, "a directory", 0},
        {"fifo", false, "a FIFO", 0},
        {"socket", false, "a socket", 0},
        {"link:/dev/null", false, "a character device", 0},
        {"link:/dev/tty", false, "a character device", 0},
    };
    // Made once for the link that opens. Nothing is cleared between these cases, so each gets its
    // own name: entry0, entry1 and so on.
    place("x/target", "file");
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = at("entry" + std::to_string(n++));
        place(path.substr(root.size() + 1), c.what);
        // Starts as a string no row expects, so the rows with a null kind show that openregular
        // sets it to null itself, also when the open succeeds.
        const char *kind = "untouched";
        int fd = -1, error = 0;
        ASSERT_TRUE(returnsintime(
            [&] {
                fd = openregular(path.c_str(), &kind);
                // Copied straight after the call, because the locking and joining in returnsintime
                // run on the same thread and may change errno.
                error = errno;
            },
            {path}))
            << "the open waited";
        EXPECT_EQ(fd >= 0, c.opens);
        EXPECT_STREQ(kind, c.kind);
        if (!c.opens && !c.kind) {
            EXPECT_EQ(error, c.error);
        }
        if (fd >= 0) {
            char text[16] = {};
            // Six bytes is the whole of what place wrote, so the descriptor is readable and stands
            // at the start of the file.
            EXPECT_EQ(read(fd, text, sizeof text), 6);
            EXPECT_STREQ(text, "module");
            close(fd);
        }
    }
}

// Without /proc the folder comes from the path the kernel ran, and it is the
// one /proc gives.
TEST(windowload, programfolder) {
    char byproc[PATH_MAX], byexec[PATH_MAX];
    // The last argument says whether /proc may be used. Both ways have to give the same folder,
    // and that is then compared with one worked out here.
    ASSERT_TRUE(programfolder(byproc, sizeof byproc, true));
    ASSERT_TRUE(programfolder(byexec, sizeof byexec, false));
    EXPECT_STREQ(byexec, byproc);
    char exe[PATH_MAX];
    // readlink adds no NUL, so one byte is kept free for the one written at exe[n]. Cutting at the
    // last slash then leaves the folder: /a/bin/test becomes /a/bin.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = '\0';
    *strrchr(exe, '/') = '\0';
    EXPECT_STREQ(byproc, exe);
    // Four bytes hold three characters and the NUL. A longer folder has to be refused and not cut
    // short, so this expects the test program to live in a folder with a longer path.
    char tiny[4];
    EXPECT_FALSE(programfolder(tiny, sizeof tiny, false));
}

} // namespace
