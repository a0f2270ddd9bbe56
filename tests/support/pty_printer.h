#pragma once
// A serial label printer that a pseudo-terminal stands for: the program
// opens its device, the slave, which stays open here so that the master
// never sees a hang-up; what the program sent is read off the master.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <string>

struct PTY_PRINTER {
    int master = -1, slave = -1;
    std::string device; // the slave's path, for NORVAK_COMn

    PTY_PRINTER() {
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0)
            device = ttyname(slave);
        else
            ADD_FAILURE() << "no pseudo-terminal";
    }
    ~PTY_PRINTER() {
        close(slave);
        close(master);
    }
    PTY_PRINTER(const PTY_PRINTER &) = delete;
    PTY_PRINTER &operator=(const PTY_PRINTER &) = delete;

    // What reached the printer, once nothing more comes for a moment.
    std::string printed() const {
        std::string bytes;
        pollfd p{master, POLLIN, 0};
        char buffer[4096];
        while (poll(&p, 1, 300) > 0) {
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            bytes.append(buffer, std::size_t(n));
        }
        return bytes;
    }
};
