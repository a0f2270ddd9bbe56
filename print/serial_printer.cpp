// A label goes out on the device behind a port the way an exchange has its
// line: the same device for the same NORVAK_COMn, opened and locked alike,
// and given back as it was found.
#include "print/serial_printer.h"
#include "serial/serial.h"
#include "serial/tty_settings.h"

#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <future>
#include <thread>

namespace {

using CLOCK = std::chrono::steady_clock;

// Beyond the time the bytes take on the line: for a device that starts late,
// an adapter's own buffer, a busy machine.
const std::chrono::seconds GRACE(3);

std::function<void()> on_sending;

// The device a label is going out on, for a signal's handler: its fd is there
// only while the saved settings are.
std::atomic<int> held_fd{-1};
termios held_saved;

std::string port_name(int com) {
    return "COM" + std::to_string(com + 1);
}

// Two names of one device: the same path, the same character device (a link
// to it, /dev/serial/by-id/...) or the same file. A name with nothing behind
// it is no device, so it is the same as none.
bool same_device(const std::string &a, const std::string &b) {
    if (a == b) return true;
    struct stat sa, sb;
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
    if (S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode)) return sa.st_rdev == sb.st_rdev;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Why the printer may not have COM(com + 1), whose device is `choice`; empty
// when it may. A label on the programmer's line would reach the programmer.
std::string refusal(int com, const std::string &choice, int programmer_com) {
    std::string port = port_name(com);
    if (com == programmer_com) return port + " is the programmer's port";
    if (serial_choice_is_sim(choice))
        return port + " is the built-in programmer (NORVAK_" + port + "=" + choice +
               "), not a printer";
    if (programmer_com < 0 || programmer_com > 3) return "";
    bool chosen;
    std::string programmer = serial_port_choice(programmer_com, &chosen);
    if (serial_choice_is_sim(programmer) || !same_device(choice, programmer)) return "";
    std::string other = port_name(programmer_com);
    std::string how = !chosen                ? "it is " + other + "'s default device"
                      : programmer == choice ? "NORVAK_" + other + " names it"
                                             : "NORVAK_" + other + " names it as " + programmer;
    return port + " (" + choice + ") is the programmer's device too (" + how + ")";
}

void give_back(int fd, const termios &saved) {
    retry_eintr([&] { return tcsetattr(fd, TCSANOW, &saved); });
    retry_eintr([fd] { return ioctl(fd, TIOCNXCL); });
}

// The device at the printer's format, read back: tcsetattr succeeds when any
// one of the settings took.
bool take_format(int fd, const LINE_FORMAT &format) {
    termios t, now;
    if (retry_eintr([&] { return tcgetattr(fd, &t); }) != 0) return false;
    apply_format(t, format);
    return retry_eintr([&] { return tcsetattr(fd, TCSANOW, &t); }) == 0 &&
           retry_eintr([&] { return tcgetattr(fd, &now); }) == 0 &&
           same_format(format_of(now), format);
}

int ms_until(CLOCK::time_point deadline) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - CLOCK::now()).count();
    return left <= 0 ? 0 : left > INT_MAX ? INT_MAX : int(left);
}

struct SENDING {
    size_t written = 0; // taken by the device
    std::string gone;   // why the device stopped taking bytes; empty while it takes them
};

// Writes as much as the device takes by the deadline, waiting in poll() while
// it is full.
SENDING write_all(int fd, const std::string &bytes, CLOCK::time_point deadline) {
    SENDING s;
    while (s.written < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + s.written, bytes.size() - s.written);
        if (n > 0) {
            s.written += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            s.gone = std::strerror(errno);
            break;
        }
        int left = ms_until(deadline);
        if (left == 0) break;
        pollfd p{fd, POLLOUT, 0};
        int ready = poll(&p, 1, left);
        if (ready < 0 && errno != EINTR) {
            s.gone = std::strerror(errno);
            break;
        }
        // Hung up with no room: no write would ever be taken.
        if (ready > 0 && !(p.revents & POLLOUT)) {
            s.gone = "hung up";
            break;
        }
    }
    return s;
}

// What the device still holds, dropped: a label told as cut short must not
// go on printing after. How many bytes that was.
size_t drop_unsent(int fd) {
    int unsent = 0;
    if (ioctl(fd, TIOCOUTQ, &unsent) != 0 || unsent < 0) unsent = 0;
    retry_eintr([fd] { return tcflush(fd, TCOFLUSH); });
    return size_t(unsent);
}

// tcdrain has no time limit of its own, so it waits on a thread of its own;
// dropping the device's output when the time is up wakes it.
bool drained_by(int fd, CLOCK::time_point deadline, size_t *unsent, std::string *gone) {
    std::promise<int> done;
    std::future<int> result = done.get_future();
    std::thread drainer([fd, &done] {
        int r = retry_eintr([fd] { return tcdrain(fd); });
        done.set_value(r == 0 ? 0 : errno);
    });
    bool in_time = result.wait_until(deadline) == std::future_status::ready;
    if (!in_time) *unsent = drop_unsent(fd);
    drainer.join();
    int error = result.get();
    if (in_time && error) *gone = std::strerror(error);
    return in_time && !error;
}

// Sends on an open device that has the printer's format.
SERIAL_PRINT_OUTCOME send(int fd, const std::string &bytes, const LINE_FORMAT &format,
                          const std::string &where) {
    SERIAL_PRINT_OUTCOME outcome;
    if (on_sending) on_sending();
    auto allowed = std::chrono::microseconds(character_time(format) * bytes.size()) + GRACE;
    CLOCK::time_point deadline = CLOCK::now() + allowed;
    SENDING s = write_all(fd, bytes, deadline);
    size_t unsent = 0;
    if (s.gone.empty() && s.written == bytes.size()) {
        if (drained_by(fd, deadline, &unsent, &s.gone)) {
            outcome.printed = true;
            return outcome;
        }
    } else {
        unsent = drop_unsent(fd);
    }
    std::string count = std::to_string(s.written - std::min(s.written, unsent)) + " of " +
                        std::to_string(bytes.size()) + " bytes";
    if (!s.gone.empty())
        outcome.problem = where + "the device went away (" + s.gone + ") after " + count;
    else
        outcome.problem = where + "only " + count + " went out in " +
                          std::to_string(std::chrono::ceil<std::chrono::seconds>(allowed).count()) +
                          " s";
    return outcome;
}

} // namespace

SERIAL_PRINT_OUTCOME serial_print(int com, long bit_rate, const std::string &bytes,
                                  int programmer_com) {
    // A fatal signal while the label goes out gives the device back too.
    serial_add_restore_hook(serial_printer_restore_in_handler);
    SERIAL_PRINT_OUTCOME outcome;
    if (com < 0 || com > 3) {
        outcome.problem = port_name(com) + " is none of COM1 to COM4";
        return outcome;
    }
    bool chosen;
    outcome.device = serial_port_choice(com, &chosen);
    outcome.problem = refusal(com, outcome.device, programmer_com);
    if (!outcome.problem.empty()) return outcome;
    std::string where = port_name(com) + " (" + outcome.device + "): ";
    if (bit_rate <= 0 || bit_rate > INT32_MAX) {
        outcome.problem = where + "no line runs at " + std::to_string(bit_rate) + " bit/s";
        return outcome;
    }
    const LINE_FORMAT format{int32u(bit_rate), 8, PARITY::NONE, 1};

    termios saved;
    int fd = open_device(outcome.device, &saved, &outcome.problem);
    if (fd < 0) {
        outcome.problem = where + outcome.problem;
        return outcome;
    }
    held_saved = saved;
    held_fd.store(fd);
    // No other program opens it while the label goes out, as on the
    // programmer's line.
    retry_eintr([fd] { return ioctl(fd, TIOCEXCL); });
    if (take_format(fd, format)) {
        SERIAL_PRINT_OUTCOME sent = send(fd, bytes, format, where);
        outcome.printed = sent.printed;
        outcome.problem = sent.problem;
    } else {
        outcome.problem = where + "the device cannot take " + line_format_text(format);
    }
    give_back(fd, saved);
    held_fd.store(-1);
    retry_eintr([fd] { return flock(fd, LOCK_UN); });
    close(fd);
    return outcome;
}

void serial_printer_restore_in_handler() {
    int fd = held_fd.load();
    if (fd >= 0) give_back(fd, held_saved);
}

void serial_print_on_sending(std::function<void()> hook) {
    on_sending = std::move(hook);
}
