#include "files/shared_log.h"
#include "files/dosfile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A lock that waits in the kernel for another program's line to be written
// (a line takes microseconds); an open-file lock where the kernel has one.
int lock_whole(int fd, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    for (;;) {
        int result = fcntl(fd, F_OFD_SETLKW, &lock);
        if (result != 0 && errno == EINVAL) result = fcntl(fd, F_SETLKW, &lock);
        if (result == 0 || errno != EINTR) return result;
    }
}

// The whole text in one write; a short write on a full disk is a failure.
int write_once(int fd, const std::string &text) {
    for (;;) {
        ssize_t n = write(fd, text.data(), text.size());
        if (n == ssize_t(text.size())) return 0;
        if (n < 0 && errno == EINTR) continue;
        return n < 0 ? errno : ENOSPC;
    }
}

} // namespace

int host_append_line(const char *path, const std::string &header, const std::string &line) {
    std::string host = dos_host_path(path);
    int fd = open(host.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                  0666);
    if (fd < 0) return errno;
    int error = 0;
    struct stat st;
    if (fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    else if (lock_whole(fd, F_WRLCK) != 0)
        error = errno;
    // The size is looked at under the lock: of two programs that find the
    // log new, only the first writes the header.
    else if (fstat(fd, &st) != 0)
        error = errno;
    else
        error = write_once(fd, st.st_size == 0 ? header + line : line);
    if (close(fd) != 0 && error == 0) error = errno;
    return error;
}
