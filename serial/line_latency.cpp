#include "serial/line_latency.h"
#include "serial/tty_settings.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The adapter's latency_timer, found from the device's number as udev finds
// it (the same file as class/tty/ttyUSB0/device/latency_timer), so that a
// device reached through a link (/dev/serial/by-id/...) has it too; empty for
// what is no character device.
std::string timer_path(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return "";
    const char *root = std::getenv("NORVAK_SYSFS");
    return std::string(root && *root ? root : "/sys") + "/dev/char/" +
           std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev)) +
           "/device/latency_timer";
}

// The milliseconds a latency_timer file holds, or -1.
int read_timer(const std::string &path) {
    if (path.empty()) return -1;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    char text[16] = "";
    ssize_t n = retry_eintr([&] { return int(read(fd, text, sizeof text - 1)); });
    close(fd);
    if (n <= 0) return -1;
    text[n] = 0;
    char *end = nullptr;
    long ms = std::strtol(text, &end, 10);
    if (end == text || ms < 0 || ms > 255) return -1; // the chip keeps it in a byte
    return int(ms);
}

// Writes text over a latency_timer file: false, with errno, when it cannot.
bool write_timer(const char *path, const char *text) {
    int fd = open(path, O_WRONLY | O_TRUNC | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    ssize_t length = ssize_t(std::strlen(text));
    bool written = retry_eintr([&] { return int(write(fd, text, length)); }) == length;
    int error = errno;
    close(fd);
    errno = error;
    return written;
}

} // namespace

void latency_lower(int fd, LATENCY_SAVED *saved, std::string *note) {
    *saved = LATENCY_SAVED{};
    note->clear();
    serial_struct flags;
    if (retry_eintr([&] { return ioctl(fd, TIOCGSERIAL, &flags); }) == 0 &&
        !(flags.flags & ASYNC_LOW_LATENCY)) {
        saved->flags_before = flags;
        flags.flags |= ASYNC_LOW_LATENCY;
        saved->flags_changed = retry_eintr([&] { return ioctl(fd, TIOCSSERIAL, &flags); }) == 0;
        if (saved->flags_changed) *note = "low latency asked of the driver";
    }
    std::string path = timer_path(fd);
    int ms = read_timer(path);
    if (ms < 0) return;
    std::string timer = "latency timer " + std::to_string(ms) + " ms";
    if (ms > 1 && path.size() < sizeof saved->timer_path) {
        if (write_timer(path.c_str(), "1\n")) {
            std::memcpy(saved->timer_path, path.c_str(), path.size() + 1);
            std::snprintf(saved->timer_before, sizeof saved->timer_before, "%d\n", ms);
            saved->timer_changed = true;
            timer += ", set to 1 ms";
        } else {
            timer += ", which cannot be set (" + std::string(std::strerror(errno)) + ")";
        }
    }
    *note += (note->empty() ? "" : "; ") + timer;
}

void latency_give_back(int fd, LATENCY_SAVED *saved) {
    if (saved->timer_changed) write_timer(saved->timer_path, saved->timer_before);
    if (saved->flags_changed)
        retry_eintr([&] { return ioctl(fd, TIOCSSERIAL, &saved->flags_before); });
    saved->timer_changed = saved->flags_changed = false;
}

int latency_timer_ms(int fd) {
    return read_timer(timer_path(fd));
}
