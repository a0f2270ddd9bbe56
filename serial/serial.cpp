// The lines behind the four UARTs: nothing, the built-in programmer (through
// the opener the program registers), or a host serial device through termios.
#include "serial/serial.h"
#include "base/fatal_signals.h"
#include "files/dosfile.h"
#include "pc/pc_chips.h"
#include "serial/line_latency.h"
#include "serial/line_trace.h"
#include "serial/port_problems.h"
#include "serial/tty_settings.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The other users of host devices that a fatal signal must give back.
HANDLER_HOOKS restore_hooks;

// A port with nothing attached: bytes go nowhere, nothing comes back.
struct NOTHING_LINE : SERIAL_LINE {};

struct HOST_LINE : SERIAL_LINE {
    int com = 0;
    int fd = -1;
    bool gone = false;
    std::string path;
    termios saved{};
    LATENCY_SAVED latency;
    std::string latency_note; // what asking for low latency did, for the trace
    void set_format(const LINE_FORMAT &f) override;
    void set_modem(bool dtr, bool rts) override;
    void set_break(bool on) override;
    // The device's own UART paces the byte: it gets it as the byte starts.
    HANDOVER handover() const override { return AT_START_BIT; }
    void send(int8u byte, usec when) override;
    int8u modem_status() override;
    void vanish(int error);
};

HOST_LINE host_lines[4];
NOTHING_LINE nothing;
SERIAL_LINE *open_lines[4];
SERIAL_LINE *overrides[4];
SIM_LINE_OPENER sim_opener = nullptr;

// Why the built-in programmer could not keep its pager in file ("" when it
// can, or when there is no file): its folder must be there to write in.
std::string sim_file_problem(const std::string &file) {
    if (file.empty()) return "";
    std::string folder = host_folder_of(file);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0)
        return "the pager cannot be kept: folder " + folder + ": " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return "the pager cannot be kept: " + folder + " is not a folder";
    if (access(folder.c_str(), W_OK) != 0)
        return "the pager cannot be kept: folder " + folder + ": " + std::strerror(errno);
    return "";
}

// The port could not have its line: nothing is attached, for the reason given.
SERIAL_LINE *nothing_attached(int com, const std::string &path, const std::string &reason) {
    port_problem_opened(com, port_problem_note(com, path, reason));
    return &nothing;
}

// Puts the original settings back and ends the exclusive use: the part of
// closing that outlives the program, since whoever else holds the device
// open (a getty, the simulator's own end) keeps both for the next program.
// The lock and the descriptor go with the program. Only system calls, so a
// signal handler may do it too.
void give_back(HOST_LINE &h) {
    if (h.fd < 0 || h.gone) return;
    latency_give_back(h.fd, &h.latency);
    retry_eintr([&h] { return tcsetattr(h.fd, TCSANOW, &h.saved); });
    retry_eintr([&h] { return ioctl(h.fd, TIOCNXCL); });
}

void give_back_all() {
    for (HOST_LINE &h : host_lines)
        give_back(h);
}

// tcsetattr succeeds when any one of the settings took, so they are read
// back: a device that cannot run the format (two stop bits, say) is told.
void HOST_LINE::set_format(const LINE_FORMAT &f) {
    if (gone) return;
    termios t;
    if (retry_eintr([&] { return tcgetattr(fd, &t); }) != 0) return;
    apply_format(t, f);
    termios now;
    if (retry_eintr([&] { return tcsetattr(fd, TCSANOW, &t); }) != 0 ||
        retry_eintr([&] { return tcgetattr(fd, &now); }) != 0 || !same_format(format_of(now), f))
        port_problem_note(com, path,
                          "the device cannot take the line settings " + line_format_text(f));
}

void HOST_LINE::set_modem(bool dtr, bool rts) {
    if (gone) return;
    int on = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
    int off = (TIOCM_DTR | TIOCM_RTS) & ~on;
    // A pseudo-terminal refuses these: that is normal.
    if (on) retry_eintr([&] { return ioctl(fd, TIOCMBIS, &on); });
    if (off) retry_eintr([&] { return ioctl(fd, TIOCMBIC, &off); });
}

int8u HOST_LINE::modem_status() {
    int bits = 0;
    if (gone || retry_eintr([&] { return ioctl(fd, TIOCMGET, &bits); }) != 0)
        return gone ? 0 : MSR_DCD | MSR_DSR | MSR_CTS;
    return int8u(((bits & TIOCM_CAR) ? MSR_DCD : 0) | ((bits & TIOCM_RNG) ? MSR_RI : 0) |
                 ((bits & TIOCM_DSR) ? MSR_DSR : 0) | ((bits & TIOCM_CTS) ? MSR_CTS : 0));
}

void HOST_LINE::vanish(int error) {
    gone = true;
    unwatch_fd(fd);
    port_problem_note(com, path,
                      std::string("the device went away (") +
                          (error ? std::strerror(error) : "hung up") + ")");
}

// The break swallows what is still in flight, but a byte given to the device
// at its start cannot be taken back, and the kernel starts the break only once
// its output has drained. So what it has not yet put on the wire is dropped
// first: otherwise those bytes would go out whole after the break, where the
// UART model has them lost in it. At most the byte on the wire (with a FIFO,
// perhaps one more) still goes out before the break starts.
void HOST_LINE::set_break(bool on) {
    if (gone) return;
    if (on) retry_eintr([this] { return tcflush(fd, TCOFLUSH); });
    // A pseudo-terminal has no break.
    retry_eintr([this, on] { return ioctl(fd, on ? TIOCSBRK : TIOCCBRK); });
}

void HOST_LINE::send(int8u byte, usec) {
    if (gone) return;
    ssize_t n;
    do
        n = write(fd, &byte, 1);
    while (n < 0 && errno == EINTR);
    if (n < 0 && errno != EAGAIN) vanish(errno);
}

void host_readable(int com) {
    HOST_LINE &h = host_lines[com];
    int8u buffer[256];
    for (;;) {
        ssize_t n = read(h.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        if (n <= 0) {
            h.vanish(n < 0 ? errno : 0);
            return;
        }
        usec now = clock_now();
        for (ssize_t i = 0; i < n; ++i)
            machine_line_receive(com, buffer[i], now);
    }
}

SERIAL_LINE *open_host(int com, const std::string &path) {
    HOST_LINE &h = host_lines[com];
    std::string reason;
    int fd = open_device(path, &h.saved, &reason);
    if (fd < 0) return nothing_attached(com, path, reason);
    h.com = com;
    h.gone = false;
    h.path = path;
    // Known as open before it is taken for this program alone, so that a
    // signal from here on gives it back.
    h.fd = fd;
    retry_eintr([fd] { return ioctl(fd, TIOCEXCL); });
    // What the device held from before is not for this exchange.
    retry_eintr([fd] { return tcflush(fd, TCIOFLUSH); });
    latency_lower(fd, &h.latency, &h.latency_note);
    static bool restoring_at_exit = false;
    if (!restoring_at_exit) std::atexit(give_back_all);
    restoring_at_exit = true;
    watch_fd(fd, [com] { host_readable(com); });
    return &h;
}

// A pseudo-terminal's slaves are character devices of majors 136 to 143.
bool is_pseudo_terminal(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) >= 136 &&
           major(st.st_rdev) <= 143;
}

void close_host(HOST_LINE &h) {
    unwatch_fd(h.fd);
    give_back(h);
    retry_eintr([&h] { return flock(h.fd, LOCK_UN); });
    close(h.fd);
    h.fd = -1;
}

} // namespace

std::string serial_port_choice(int com, bool *chosen) {
    std::string name = "NORVAK_COM" + std::to_string(com + 1);
    const char *value = std::getenv(name.c_str());
    *chosen = value && *value;
    return *chosen ? value : "/dev/ttyS" + std::to_string(com);
}

bool serial_choice_is_sim(const std::string &choice) {
    return choice == "sim" || choice.rfind("sim:", 0) == 0;
}

SERIAL_LINE *serial_open(int com) {
    com &= 3;
    port_problem_opened(com, "");
    if (overrides[com]) return trace_open(com, open_lines[com] = overrides[com], "a test's line");
    bool chosen;
    std::string choice = serial_port_choice(com, &chosen);
    SERIAL_LINE *line;
    if (serial_choice_is_sim(choice)) {
        std::string file = choice == "sim" ? "" : choice.substr(4);
        std::string unkept = sim_file_problem(file);
        if (!unkept.empty()) {
            // A programming it could not keep would pass for one done.
            line = nothing_attached(com, choice, unkept);
        } else if (sim_opener) {
            line = sim_opener(com, file);
        } else {
            line = nothing_attached(com, choice, "this program has no built-in programmer");
        }
    } else {
        line = open_host(com, choice);
    }
    open_lines[com] = line;
    SERIAL_LINE *given =
        trace_open(com, line, line == &nothing ? choice + " (nothing attached)" : choice);
    if (line == &host_lines[com] && !host_lines[com].latency_note.empty())
        serial_trace(com, host_lines[com].latency_note);
    return given;
}

void serial_close(int com) {
    com &= 3;
    trace_close(com);
    SERIAL_LINE *line = open_lines[com];
    open_lines[com] = nullptr;
    if (line == &host_lines[com])
        close_host(host_lines[com]);
    else if (line)
        line->hang_up();
}

PORT_CHECK serial_check(int com) {
    com &= 3;
    PORT_CHECK check;
    check.choice = serial_port_choice(com, &check.chosen);
    if (serial_choice_is_sim(check.choice)) {
        check.ready = sim_opener != nullptr;
        std::string unkept = sim_file_problem(check.choice == "sim" ? "" : check.choice.substr(4));
        if (!unkept.empty()) check.ready = false;
        if (!check.ready)
            check.state = unkept.empty() ? "this program has no built-in programmer" : unkept;
        else if (check.choice == "sim")
            check.state = "the built-in programmer, with a pager for this run";
        else
            check.state =
                "the built-in programmer, with the pager kept in " + check.choice.substr(4);
        return check;
    }
    if (open_lines[com] == &host_lines[com]) {
        check.ready = false;
        check.state = "in use by this program";
        return check;
    }
    termios saved;
    int fd = open_device(check.choice, &saved, &check.state);
    check.ready = fd >= 0;
    if (!check.ready) return check;
    check.state = is_pseudo_terminal(fd) ? "a pseudo-terminal" : "a serial device";
    check.latency_ms = latency_timer_ms(fd);
    std::string holders = device_holders(check.choice);
    if (!holders.empty()) check.state += ", also open in process " + holders;
    flock(fd, LOCK_UN);
    close(fd);
    return check;
}

bool serial_attached(int com) {
    com &= 3;
    SERIAL_LINE *line = open_lines[com];
    if (!line || line == &nothing) return false;
    return line != &host_lines[com] || !host_lines[com].gone;
}

void serial_register_sim(SIM_LINE_OPENER opener) {
    sim_opener = opener;
}

void serial_restore_in_handler() {
    give_back_all();
    run_handler_hooks(restore_hooks);
}

void serial_add_restore_hook(void (*give_back)()) {
    add_handler_hook(restore_hooks, give_back);
}

void serial_use_line(int com, SERIAL_LINE *line) {
    overrides[com & 3] = line;
}

void serial_reset() {
    for (int com = 0; com < 4; ++com) {
        if (open_lines[com]) serial_close(com);
        overrides[com] = nullptr;
    }
    // A later test may get the same device path again.
    port_problems_reset();
}

namespace {
// The UARTs find their lines here, and a fatal signal gives every host device
// back, as soon as the host's serial lines are part of the program.
[[maybe_unused]] const bool plugged_in = [] {
    machine_plug_lines({serial_open, serial_close, trace_received});
    fatal_signals_give_back_also(serial_restore_in_handler);
    return true;
}();
} // namespace
