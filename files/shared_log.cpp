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

// What a file of size bytes needs before a line of its own can follow: a
// line that a full disk cut off, and that could not be taken back, is ended
// (its open quote closed first), so that the next line is never glued to
// it. Only the file's last line is looked at, as far as its last 4 KiB.
std::string end_of_torn_line(int fd, off_t size) {
    char tail[4096];
    off_t from = size > off_t(sizeof tail) ? size - off_t(sizeof tail) : 0;
    ssize_t n = size > 0 ? pread(fd, tail, std::size_t(size - from), from) : 0;
    if (n <= 0 || tail[n - 1] == '\n') return "";
    ssize_t start = n;
    while (start > 0 && tail[start - 1] != '\n')
        --start;
    bool quoted = false;
    for (ssize_t i = start; i < n; ++i)
        quoted ^= tail[i] == '"';
    if (quoted) return "\"\r\n";
    return tail[n - 1] == '\r' ? "\n" : "\r\n";
}

} // namespace

namespace {

// The log's file at fd made ready for an append: a regular file, locked
// whole, its size in st as it stands under the lock (of two programs that
// find the log new, only the first writes the header). 0, or the errno.
int lock_for_append(int fd, struct stat &st) {
    if (fstat(fd, &st) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    if (lock_whole(fd, F_WRLCK) != 0) return errno;
    if (fstat(fd, &st) != 0) return errno;
    return 0;
}

} // namespace

int host_append_line(const char *path, const std::string &header, const std::string &line) {
    std::string host = dos_host_path(path);
    // Opened for reading too where that is allowed, to look at the last line.
    const int flags = O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = open(host.c_str(), O_RDWR | flags, 0666);
    if (fd < 0 && errno == EACCES) fd = open(host.c_str(), O_WRONLY | flags, 0666);
    // A FIFO with no reader or a socket: no file, whatever opening it says.
    if (fd < 0) return errno == ENXIO ? EINVAL : errno;
    struct stat st;
    int error = lock_for_append(fd, st);
    if (!error &&
        (error = write_once(fd, st.st_size == 0 ? header + line
                                                : end_of_torn_line(fd, st.st_size) + line)))
        // What a full disk took of the line is taken back, still under the
        // lock: no other program's line can have followed it.
        (void)!ftruncate(fd, st.st_size);
    if (close(fd) != 0 && error == 0) error = errno;
    return error;
}

int host_append_at(const char *path, long long expected, const std::string &header,
                   const std::string &text, long long *length) {
    *length = -1;
    std::string host = dos_host_path(path);
    const int flags = O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // Made only when it is expected to be new.
    int fd = open(host.c_str(), O_WRONLY | flags | (expected == 0 ? O_CREAT : 0), 0666);
    if (fd < 0 && errno == ENOENT) return -1;
    if (fd < 0) return errno == ENXIO ? EINVAL : errno;
    struct stat st;
    int error = lock_for_append(fd, st);
    if (!error && (*length = st.st_size) != expected)
        error = -1;
    else if (!error && (error = write_once(fd, expected == 0 ? header + text : text)))
        (void)!ftruncate(fd, st.st_size);
    else if (!error)
        *length =
            st.st_size + (long long)(expected == 0 ? header.size() : 0) + (long long)text.size();
    if (close(fd) != 0 && error == 0) error = errno;
    return error;
}
