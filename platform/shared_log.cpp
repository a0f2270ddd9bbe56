#include "platform/shared_log.h"
#include "platform/dosfile.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

std::vector<std::string> at_exit;

void tell_at_exit() {
    for (const std::string &text : at_exit)
        std::fprintf(stderr, "norvak: %s\n", text.c_str());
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

std::string host_iso_time() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[40];
    std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    // strftime gives +0100; ISO 8601's extended form has +01:00.
    if (length < 5) return std::string(text, length);
    return std::string(text, length - 2) + ":" + std::string(text + length - 2, 2);
}

void host_tell_at_exit(const std::string &text) {
    for (const std::string &told : at_exit)
        if (told == text) return;
    if (at_exit.empty()) std::atexit(tell_at_exit);
    at_exit.push_back(text);
}
