// The far end of a line on a pseudo-terminal or a tty.
#include "serial/line_end.h"
#include "serial/tty_settings.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {
void precise_timing() {
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
}
} // namespace

bool line_end_open_pty(LINE_END &end, std::string &error) {
    int master, slave;
    char name[256];
    termios t{};
    apply_format(t, LINE_FORMAT{38400, 8, PARITY::NONE, 1});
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
    precise_timing();
    end.fd = master;
    end.settings = slave;
    end.path = name;
    end.paced = false;
    end.packets = true;
    end.settings_set = false;
    return true;
}

bool line_end_open_tty(LINE_END &end, const char *path, const LINE_FORMAT &format,
                       std::string &error) {
    termios t;
    int fd = open_device(path, &t, &error);
    if (fd < 0) return false;
    apply_format(t, format);
    retry_eintr([&] { return tcsetattr(fd, TCSANOW, &t); });
    precise_timing();
    end.fd = fd;
    end.settings = fd;
    end.path = path;
    end.paced = true;
    end.packets = false;
    end.settings_set = false;
    return true;
}

LINE_FORMAT line_end_format(const LINE_END &end) {
    termios t;
    if (tcgetattr(end.settings, &t) != 0) return LINE_FORMAT{0, 8, PARITY::NONE, 1};
    return format_of(t);
}

int line_end_read(LINE_END &end, int8u *buffer, int size) {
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

bool line_end_write(const LINE_END &end, int8u byte) {
    for (;;) {
        ssize_t n = write(end.fd, &byte, 1);
        if (n == 1) return true;
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && errno == EAGAIN; // a full line drops the byte but lives on
    }
}

void line_end_close(LINE_END &end) {
    if (end.settings >= 0 && end.settings != end.fd) close(end.settings);
    if (end.fd >= 0) close(end.fd);
    end.fd = end.settings = -1;
}
