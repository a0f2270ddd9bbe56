/*
 * Answers questions about the host by asking the C library or the terminal anew on each call. The
 * one thing remembered is the list of exit reasons, which tell_at_exit prints in the order they
 * were added.
 */
#include "base/host.h"

#include <stdio_ext.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

std::vector<std::string> at_exit;

void tell_at_exit() {
    for (const std::string &text : at_exit)
        std::fprintf(stderr, "norvak: %s\n", text.c_str());
}

} // namespace

std::string host_time_text(const char *format) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[128];
    std::size_t length = std::strftime(text, sizeof text, format, &local);
    // strftime returns 0 when the result does not fit, so a text over 127 bytes comes back empty.
    return std::string(text, length);
}

bool host_is_terminal(FILE *stream) {
    return stream && isatty(fileno(stream));
}

bool host_discard_typed(FILE *stream) {
    if (!host_is_terminal(stream)) return false;
    int fd = fileno(stream);
    // In canonical mode the count is of whole lines: the answers they would have been.
    int waiting = 0;
    if (ioctl(fd, FIONREAD, &waiting) != 0) waiting = 0;
    // Input waits in two places: stdio's buffer and the terminal's queue. Only the queue is
    // counted, and before tcflush empties it.
    __fpurge(stream);
    tcflush(fd, TCIFLUSH);
    return waiting > 0;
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

std::string host_name() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "";
    return name;
}

long host_process() {
    return long(getpid());
}

void host_tell_at_exit(const std::string &text) {
    for (const std::string &told : at_exit)
        if (told == text) return;
    // Registered with the first text only, so the list is printed once.
    if (at_exit.empty()) std::atexit(tell_at_exit);
    at_exit.push_back(text);
}
