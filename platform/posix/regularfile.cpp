#include "platform/posix/regularfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *kindof(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    return "of another kind";
}

} // namespace

int openregular(const char *path, const char **kind) {
    *kind = nullptr;
    // Looked at before it is opened, so nothing else is ever opened; and
    // again after, in case it was swapped meanwhile.
    struct stat st;
    if (stat(path, &st) != 0) return -1;
    if (!S_ISREG(st.st_mode)) {
        *kind = kindof(st.st_mode);
        errno = EINVAL;
        return -1;
    }
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int was = errno;
        *kind = S_ISREG(st.st_mode) ? nullptr : kindof(st.st_mode);
        close(fd);
        errno = *kind ? EINVAL : was;
        return -1;
    }
    return fd;
}
