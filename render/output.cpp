// The output file: see output.h for what happens to each kind of OUT.
#include "render/output.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

// A build for filesystems and systems without unnamed files; the tests use
// one to check the named temporary's clean-up.
#if defined(O_TMPFILE) && !defined(DRAXUM_NO_TMPFILE)
#define HAVE_TMPFILE 1
#else
#define HAVE_TMPFILE 0
#endif

namespace {

constexpr int MAXLINKS = 40; // as the kernel follows, before ELOOP

struct outputstate {
    int fd = -1;
    bool stream = false;    // written directly
    bool unnamed = false;   // O_TMPFILE: nothing to remove on the way out
    bool replacing = false; // a regular file was there
    struct stat old = {};   // and this is what it was
    mode_t mask = 022;      // the umask we started with
    char target[PATH_MAX] = {};
    // The temporary's name while it has one, and only once it is ours: read
    // by the signal handler, so written with signals blocked.
    char temp[PATH_MAX] = {};
    int spool = -1; // the preview's frames, until they follow its head
};

outputstate out;

// Every signal whose default action ends the process and that a handler can
// catch; the real-time ones are added at run time.
const int ENDINGSIGNALS[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,  SIGPWR,  SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

void onsignal(int sig) {
    if (out.temp[0] != '\0') unlink(out.temp);
    // The handler was reset to the default, so once this handler returns the
    // signal ends the program as it would have without us.
    raise(sig);
}

void guard(int sig) {
    struct sigaction was;
    if (sigaction(sig, nullptr, &was) != 0 || was.sa_handler == SIG_IGN) return;
    struct sigaction action = {};
    action.sa_handler = onsignal;
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(sig, &action, nullptr);
}

// Signals held off while the temporary's name changes hands.
struct blocked {
    sigset_t was;
    blocked() {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &was);
    }
    ~blocked() { sigprocmask(SIG_SETMASK, &was, nullptr); }
};

const char *problem() {
    return strerror(errno);
}

// How much of path is its directory, with the slash: 0 for a bare name.
int dirlength(const char *path) {
    const char *slash = strrchr(path, '/');
    return slash ? int(slash - path + 1) : 0;
}

// Follows the symlinks at the end of path into out.target: the name of what
// is at the end (which may not exist yet).
const char *followlinks(const char *path) {
    char at[PATH_MAX];
    if (snprintf(at, sizeof at, "%s", path) >= int(sizeof at)) return strerror(ENAMETOOLONG);
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (lstat(at, &st) != 0 || !S_ISLNK(st.st_mode)) break;
        if (hops == MAXLINKS) return strerror(ELOOP);
        char link[PATH_MAX];
        const ssize_t n = readlink(at, link, sizeof link - 1);
        if (n < 0) return problem();
        link[n] = '\0';
        char next[PATH_MAX];
        const int length = link[0] == '/' ? 0 : dirlength(at);
        if (snprintf(next, sizeof next, "%.*s%s", length, at, link) >= int(sizeof next))
            return strerror(ENAMETOOLONG);
        memcpy(at, next, sizeof at);
    }
    memcpy(out.target, at, sizeof out.target);
    return nullptr;
}

// A fresh hidden name beside the target.
bool tempname(char *name, size_t size) {
    uint64_t r = 0;
    if (getrandom(&r, sizeof r, GRND_NONBLOCK) != sizeof r)
        r = uint64_t(getpid()) << 32 ^ uint64_t(time(nullptr)) ^ uint64_t(uintptr_t(name));
    const int n = snprintf(name, size, "%.*s.draxum-render-%012llx", dirlength(out.target),
                           out.target, (unsigned long long)(r & 0xFFFFFFFFFFFFull));
    return n > 0 && size_t(n) < size;
}

// The unnamed file linked at name, through /proc, or as root by its
// descriptor alone.
int linkunnamed(const char *name) {
    char proc[64];
    snprintf(proc, sizeof proc, "/proc/self/fd/%d", out.fd);
    if (linkat(AT_FDCWD, proc, AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != ENOENT) return -1;
#ifdef AT_EMPTY_PATH
    return linkat(out.fd, "", AT_FDCWD, name, AT_EMPTY_PATH);
#else
    return -1;
#endif
}

// The new file, unnamed where it can be; private until it is complete.
const char *opentemp() {
#if HAVE_TMPFILE
    char dir[PATH_MAX];
    const int length = dirlength(out.target);
    snprintf(dir, sizeof dir, "%.*s", length, out.target);
    out.fd = open(length ? dir : ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (out.fd >= 0) {
        char proc[64];
        struct stat st;
        snprintf(proc, sizeof proc, "/proc/self/fd/%d", out.fd);
        // Without /proc only root could link it in; then a name it is.
        if (lstat(proc, &st) == 0 || geteuid() == 0) {
            out.unnamed = true;
            return nullptr;
        }
        close(out.fd);
        out.fd = -1;
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        return problem();
    }
#endif
    for (int tries = 0; tries < 100; ++tries) {
        char name[PATH_MAX];
        if (!tempname(name, sizeof name)) return strerror(ENAMETOOLONG);
        blocked hold;
        out.fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (out.fd >= 0) {
            memcpy(out.temp, name, sizeof out.temp);
            return nullptr;
        }
        if (errno != EEXIST) return problem();
    }
    return strerror(EEXIST);
}

// The permission bits, owner and group the finished file takes.
void settle() {
    mode_t mode = 0666 & ~out.mask;
    if (out.replacing) {
        mode = out.old.st_mode & 0777;
        if (fchown(out.fd, out.old.st_uid, out.old.st_gid) != 0 &&
            fchown(out.fd, uid_t(-1), out.old.st_gid) != 0)
            mode &= ~mode_t(070); // another group: its rights were not meant for ours
    }
    fchmod(out.fd, mode);
}

// The complete file under its own name.
const char *putinplace() {
    if (out.unnamed && !out.replacing) {
        if (linkunnamed(out.target) == 0) return nullptr;
        return problem(); // EEXIST: something came to OUT meanwhile; it is not ours
    }
    struct stat now;
    if (out.replacing && (lstat(out.target, &now) != 0 || !S_ISREG(now.st_mode) ||
                          now.st_ino != out.old.st_ino || now.st_dev != out.old.st_dev))
        return "it was changed by something else while the picture was made";
    blocked hold;
    if (out.unnamed) {
        char name[PATH_MAX];
        int tries = 0;
        for (;; ++tries) {
            if (!tempname(name, sizeof name)) return strerror(ENAMETOOLONG);
            if (linkunnamed(name) == 0) break;
            if (errno != EEXIST || tries == 100) return problem();
        }
        memcpy(out.temp, name, sizeof out.temp);
    }
    if (rename(out.temp, out.target) != 0) return problem();
    out.temp[0] = '\0';
    return nullptr;
}

} // namespace

void outputguard() {
    for (int sig : ENDINGSIGNALS) guard(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) guard(sig);
    signal(SIGXFSZ, SIG_IGN);
    out.mask = umask(0);
    umask(out.mask);
}

bool outputisfile(const char *path) {
    struct stat st;
    return stat(path, &st) != 0 ? errno == ENOENT : S_ISREG(st.st_mode);
}

const char *outputopen(const char *path) {
    struct stat st;
    if (stat(path, &st) != 0) {
        if (errno != ENOENT) return problem();
    } else if (!S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) return strerror(EISDIR);
        if (S_ISBLK(st.st_mode)) return "it is a block device (a disk), not written to";
        if (S_ISSOCK(st.st_mode)) return "it is a socket, which cannot be written as a file";
        // A FIFO waits here for its reader; O_NOCTTY as it may be a terminal.
        out.fd = open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (out.fd < 0) return problem();
        if (fstat(out.fd, &st) != 0) return problem();
        if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
            close(out.fd);
            out.fd = -1;
            return "it was changed by something else while it was opened";
        }
        out.stream = true;
        return nullptr;
    }
    if (const char *why = followlinks(path)) return why;
    if (lstat(out.target, &out.old) == 0) {
        if (!S_ISREG(out.old.st_mode))
            return "it was changed by something else while it was opened";
        // Read-only by its mode even for root, who could write it anyway.
        if ((out.old.st_mode & 0222) == 0 || access(out.target, W_OK) != 0)
            return "it is read-only, so it is left as it is";
        out.replacing = true;
    } else if (errno != ENOENT) {
        return problem();
    }
    return opentemp();
}

// All n bytes to fd, through interruptions; the problem, or null.
static const char *writeall(int fd, const uint8_t *bytes, size_t n) {
    while (n > 0) {
        const ssize_t done = write(fd, bytes, n);
        if (done < 0) {
            if (errno == EINTR) continue;
            return problem();
        }
        bytes += done;
        n -= size_t(done);
    }
    return nullptr;
}

const char *outputwrite(const uint8_t *bytes, size_t n) {
    return writeall(out.fd, bytes, n);
}

// An unnamed file, or one whose name goes at once.
int openspool() {
    const char *dir = getenv("TMPDIR");
    if (!dir || dir[0] != '/') dir = "/tmp";
#if HAVE_TMPFILE
    const int unnamed = open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (unnamed >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return unnamed;
#endif
    char name[PATH_MAX];
    if (snprintf(name, sizeof name, "%s/draxum-render-XXXXXX", dir) >= int(sizeof name)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const int fd = mkostemp(name, O_CLOEXEC);
    if (fd >= 0) unlink(name);
    return fd;
}

const char *outputspool(const uint8_t *bytes, size_t n) {
    if (out.spool < 0 && (out.spool = openspool()) < 0) return problem();
    return writeall(out.spool, bytes, n);
}

const char *outputunspool(void (*tick)()) {
    if (out.spool < 0) return nullptr;
    if (lseek(out.spool, 0, SEEK_SET) != 0) return problem();
    uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = read(out.spool, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return problem();
        if (n == 0) break;
        if (const char *why = outputwrite(buffer, size_t(n))) return why;
        tick();
    }
    close(out.spool);
    out.spool = -1;
    return nullptr;
}

const char *outputfinish() {
    if (out.stream) {
        const int fd = out.fd;
        out.fd = -1;
        return close(fd) == 0 || errno == EINTR ? nullptr : problem();
    }
    settle();
    if (fdatasync(out.fd) != 0 && errno != EINVAL) return problem();
    if (const char *why = putinplace()) return why;
    const int fd = out.fd;
    out.fd = -1;
    return close(fd) == 0 || errno == EINTR ? nullptr : problem();
}

void outputabandon() {
    blocked hold;
    if (out.temp[0] != '\0') unlink(out.temp);
    out.temp[0] = '\0';
    if (out.fd >= 0) close(out.fd);
    out.fd = -1;
    if (out.spool >= 0) close(out.spool);
    out.spool = -1;
}
