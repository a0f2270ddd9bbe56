// The lines behind the four UARTs: nothing, the built-in programmer, or a
// host serial device through termios.
#include "platform/serial.h"

#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A port with nothing attached: bytes go nowhere, nothing comes back.
struct NOTHING_LINE : SERIAL_LINE {};

bool is_programmer_format(const LINE_FORMAT &f) {
    return f.bit_rate == 2400 && f.data_bits == 8 && f.parity == 0 && f.stop_bits == 2;
}

PROGRAMMER programmers[4];
bool powered[4];

struct SIM_LINE : SERIAL_LINE {
    int com = 0;
    std::string file; // empty: the pager lives only for this run
    void set_format(const LINE_FORMAT &f) override {
        serial_programmer(com).line_matches = is_programmer_format(f);
    }
    void set_break(bool on) override { programmer_break(serial_programmer(com), on); }
    void send(int8u byte, usec when) override {
        programmer_hear(serial_programmer(com), byte, when);
    }
    int8u modem_status() override { return 0xB0; } // DCD, DSR and CTS: the programmer is on
};

struct HOST_LINE : SERIAL_LINE {
    int com = 0;
    int fd = -1;
    bool gone = false;
    std::string path;
    termios saved{};
    void set_format(const LINE_FORMAT &f) override;
    void set_modem(bool dtr, bool rts) override;
    void set_break(bool on) override;
    // The device's own UART paces the byte: it gets it as the byte starts.
    HANDOVER handover() const override { return AT_START_BIT; }
    void send(int8u byte, usec when) override;
    int8u modem_status() override;
    void vanish(int error);
};

SIM_LINE sim_lines[4];
HOST_LINE host_lines[4];
NOTHING_LINE nothing;
SERIAL_LINE *open_lines[4];
SERIAL_LINE *overrides[4];
std::vector<std::string> problems;

void tell_problems() {
    for (const std::string &p : problems)
        std::fprintf(stderr, "norvak: %s\n", p.c_str());
}

void note_problem(int com, const std::string &path, const std::string &reason) {
    std::string text = "COM" + std::to_string(com + 1) + " (" + path + "): " + reason;
    for (const std::string &p : problems)
        if (p == text) return;
    if (problems.empty()) std::atexit(tell_problems);
    problems.push_back(text);
}

std::string open_failure(const std::string &path, int error) {
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO: return "no such device";
    case EBUSY:
    case EWOULDBLOCK: return "in use by another program";
    case EACCES:
    case EPERM: {
        std::string reason = "permission denied";
        struct stat st;
        if (stat(path.c_str(), &st) == 0)
            if (group *g = getgrgid(st.st_gid))
                reason += " (the device belongs to group " + std::string(g->gr_name) + ")";
        return reason;
    }
    default: return std::strerror(error);
    }
}

struct SPEED {
    int32u rate;
    speed_t code;
};
const SPEED SPEEDS[] = {{50, B50},         {75, B75},        {110, B110},     {134, B134},
                        {150, B150},       {200, B200},      {300, B300},     {600, B600},
                        {1200, B1200},     {1800, B1800},    {2400, B2400},   {4800, B4800},
                        {9600, B9600},     {19200, B19200},  {38400, B38400}, {57600, B57600},
                        {115200, B115200}, {230400, B230400}};

speed_t speed_code(int32u rate) {
    const SPEED *best = &SPEEDS[0];
    for (const SPEED &s : SPEEDS)
        if (s.rate <= rate) best = &s;
    return best->code;
}

int32u speed_rate(speed_t code) {
    for (const SPEED &s : SPEEDS)
        if (s.code == code) return s.rate;
    return 0;
}

void apply_format(termios &t, const LINE_FORMAT &f) {
    cfmakeraw(&t);
    static const tcflag_t SIZE[4] = {CS5, CS6, CS7, CS8};
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_cflag |= SIZE[(f.data_bits - 5) & 3] | CREAD | CLOCAL;
    if (f.parity) t.c_cflag |= PARENB;
    if (f.parity == 1 || f.parity == 3) t.c_cflag |= PARODD;
    if (f.parity >= 3) t.c_cflag |= CMSPAR;
    if (f.stop_bits == 2) t.c_cflag |= CSTOPB;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, speed_code(f.bit_rate));
    cfsetospeed(&t, speed_code(f.bit_rate));
}

void HOST_LINE::set_format(const LINE_FORMAT &f) {
    if (gone) return;
    termios t;
    if (tcgetattr(fd, &t) != 0) return;
    apply_format(t, f);
    tcsetattr(fd, TCSANOW, &t);
}

void HOST_LINE::set_modem(bool dtr, bool rts) {
    if (gone) return;
    int on = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
    int off = (TIOCM_DTR | TIOCM_RTS) & ~on;
    if (on) ioctl(fd, TIOCMBIS, &on); // a pseudo-terminal refuses these: that is normal
    if (off) ioctl(fd, TIOCMBIC, &off);
}

int8u HOST_LINE::modem_status() {
    int bits = 0;
    if (gone || ioctl(fd, TIOCMGET, &bits) != 0) return gone ? 0 : 0xB0;
    return int8u(((bits & TIOCM_CAR) ? 0x80 : 0) | ((bits & TIOCM_RNG) ? 0x40 : 0) |
                 ((bits & TIOCM_DSR) ? 0x20 : 0) | ((bits & TIOCM_CTS) ? 0x10 : 0));
}

void HOST_LINE::vanish(int error) {
    gone = true;
    unwatch_fd(fd);
    note_problem(com, path,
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
    if (on) tcflush(fd, TCOFLUSH);
    ioctl(fd, on ? TIOCSBRK : TIOCCBRK); // a pseudo-terminal has no break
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
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        note_problem(com, path, open_failure(path, errno));
        return &nothing;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        note_problem(com, path, open_failure(path, errno));
        close(fd);
        return &nothing;
    }
    HOST_LINE &h = host_lines[com];
    if (tcgetattr(fd, &h.saved) != 0) {
        note_problem(com, path, "not a serial device");
        flock(fd, LOCK_UN);
        close(fd);
        return &nothing;
    }
    ioctl(fd, TIOCEXCL);
    tcflush(fd, TCIOFLUSH); // what the device held from before is not for this exchange
    h.com = com;
    h.fd = fd;
    h.gone = false;
    h.path = path;
    watch_fd(fd, [com] { host_readable(com); });
    return &h;
}

void close_host(HOST_LINE &h) {
    unwatch_fd(h.fd);
    if (!h.gone) tcsetattr(h.fd, TCSANOW, &h.saved);
    ioctl(h.fd, TIOCNXCL);
    flock(h.fd, LOCK_UN);
    close(h.fd);
    h.fd = -1;
}

SERIAL_LINE *open_sim(int com, const std::string &file) {
    PROGRAMMER &p = serial_programmer(com);
    programmer_session(p);
    if (!file.empty()) programmer_load(p, file);
    p.emit = [com](int8u byte, usec when) { machine_line_receive(com, byte, when); };
    sim_lines[com].com = com;
    sim_lines[com].file = file;
    return &sim_lines[com];
}

void close_sim(SIM_LINE &s) {
    PROGRAMMER &p = serial_programmer(s.com);
    programmer_hang_up(p);
    if (p.written && !s.file.empty() && !programmer_save(p, s.file))
        note_problem(s.com, "sim:" + s.file, "the pager could not be saved");
}

} // namespace

SERIAL_LINE *serial_open(int com) {
    com &= 3;
    if (overrides[com]) return open_lines[com] = overrides[com];
    std::string name = "NORVAK_COM" + std::to_string(com + 1);
    const char *value = std::getenv(name.c_str());
    std::string choice = value && *value ? value : "/dev/ttyS" + std::to_string(com);
    if (choice == "sim") return open_lines[com] = open_sim(com, "");
    if (choice.rfind("sim:", 0) == 0) return open_lines[com] = open_sim(com, choice.substr(4));
    return open_lines[com] = open_host(com, choice);
}

void serial_close(int com) {
    com &= 3;
    SERIAL_LINE *line = open_lines[com];
    open_lines[com] = nullptr;
    if (line == &sim_lines[com]) close_sim(sim_lines[com]);
    if (line == &host_lines[com]) close_host(host_lines[com]);
}

void serial_use_line(int com, SERIAL_LINE *line) {
    overrides[com & 3] = line;
}

PROGRAMMER &serial_programmer(int com) {
    com &= 3;
    if (!powered[com]) {
        powered[com] = true;
        programmer_power_on(programmers[com]);
    }
    return programmers[com];
}

void serial_reset() {
    for (int com = 0; com < 4; ++com) {
        if (open_lines[com]) serial_close(com);
        overrides[com] = nullptr;
        powered[com] = false;
        serial_programmer(com);
    }
}

const std::vector<std::string> &serial_problems() {
    return problems;
}

// The far end ---------------------------------------------------------------

namespace {
// The programmer lives by the line's timing: its sleeps end on time.
void precise_far_end() {
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
}
} // namespace

bool far_end_open_pty(FAR_END &end, std::string &error) {
    int master, slave;
    char name[256];
    termios t{};
    apply_format(t, LINE_FORMAT{38400, 8, 0, 1});
    // With EXTPROC in the slave's settings (the PC side keeps what it finds
    // there) a master in packet mode is told of every tcsetattr on the slave.
    t.c_lflag |= EXTPROC;
    if (openpty(&master, &slave, name, &t, nullptr) != 0) {
        error = std::strerror(errno);
        return false;
    }
    int on = 1;
    if (ioctl(master, TIOCPKT, &on) != 0) {
        error = std::strerror(errno);
        close(master);
        close(slave);
        return false;
    }
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    precise_far_end();
    end.fd = master;
    end.settings = slave;
    end.path = name;
    end.paced = false;
    end.packets = true;
    end.settings_set = false;
    return true;
}

bool far_end_open_tty(FAR_END &end, const char *path, std::string &error) {
    int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = open_failure(path, errno);
        if (fd >= 0) close(fd);
        return false;
    }
    termios t;
    if (tcgetattr(fd, &t) != 0) {
        error = "not a serial device";
        close(fd);
        return false;
    }
    apply_format(t, LINE_FORMAT{2400, 8, 0, 2});
    tcsetattr(fd, TCSANOW, &t);
    precise_far_end();
    end.fd = fd;
    end.settings = fd;
    end.path = path;
    end.paced = true;
    end.packets = false;
    end.settings_set = false;
    return true;
}

LINE_FORMAT far_end_format(const FAR_END &end) {
    termios t;
    if (tcgetattr(end.settings, &t) != 0) return LINE_FORMAT{0, 8, 0, 1};
    static const int8u SIZE_BITS[4] = {5, 6, 7, 8};
    int size_index = (t.c_cflag & CSIZE) == CS8   ? 3
                     : (t.c_cflag & CSIZE) == CS7 ? 2
                     : (t.c_cflag & CSIZE) == CS6 ? 1
                                                  : 0;
    int8u parity = 0;
    if (t.c_cflag & PARENB) {
        bool odd = t.c_cflag & PARODD;
        parity = (t.c_cflag & CMSPAR) ? (odd ? 3 : 4) : (odd ? 1 : 2);
    }
    return LINE_FORMAT{speed_rate(cfgetospeed(&t)), SIZE_BITS[size_index], parity,
                       int8u((t.c_cflag & CSTOPB) ? 2 : 1)};
}

int far_end_read(FAR_END &end, int8u *buffer, int size) {
    for (;;) {
        if (!end.packets) {
            ssize_t n = read(end.fd, buffer, size);
            if (n >= 0) return n ? int(n) : -1;
        } else {
            // Each packet is a status byte: 0 before data, or news alone.
            int8u packet[257];
            ssize_t n = read(end.fd, packet, size_t(std::min(size, 256)) + 1);
            if (n == 0) return -1;
            if (n > 0 && packet[0] != TIOCPKT_DATA) {
                if (packet[0] & TIOCPKT_IOCTL) end.settings_set = true;
                continue;
            }
            if (n > 0) {
                std::memcpy(buffer, packet + 1, size_t(n - 1));
                if (n > 1) return int(n - 1);
                continue;
            }
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN) return 0;
        // The master of a pseudo-terminal reads EIO while no slave is open;
        // its own slave stays open, so this means the line is really gone.
        return -1;
    }
}

usec far_end_arrival(FAR_END &end, const LINE_FORMAT &format, usec read_at) {
    if (end.paced || !format.bit_rate) return read_at;
    end.last_arrival = std::max(read_at, end.last_arrival) + character_time(format);
    return end.last_arrival;
}

bool far_end_write(const FAR_END &end, int8u byte) {
    for (;;) {
        ssize_t n = write(end.fd, &byte, 1);
        if (n == 1) return true;
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && errno == EAGAIN; // a full line drops the byte but lives on
    }
}

void far_end_close(FAR_END &end) {
    if (end.settings >= 0 && end.settings != end.fd) close(end.settings);
    if (end.fd >= 0) close(end.fd);
    end.fd = end.settings = -1;
}
