#pragma once
// The standalone programmer, norvak-sim, run in the background for tests of
// the real serial path: it serves a pseudo-terminal whose path it prints
// first. NORVAK_SIM_PROGRAM is its path.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "sim/programmer.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

// The pager another operator set up (security code 12345, capcodes 1234567
// + 8k), as a pager file for `sim:FILE` or `norvak-sim --pager FILE`.
inline std::string sample_pager_file() {
    int8u memory[128];
    programmer_sample(memory);
    return std::string(reinterpret_cast<const char *>(memory), sizeof memory);
}

// norvak-sim running in the background, its output read line by line.
struct SIMULATOR {
    pid_t pid = -1;
    FILE *out = nullptr;
    std::string path;

    bool start(const std::vector<std::string> &options) {
        int pipe_fds[2];
        if (pipe(pipe_fds) != 0) return false;
        pid = fork();
        if (pid == 0) {
            dup2(pipe_fds[1], 1);
            close(pipe_fds[0]);
            std::vector<char *> argv{const_cast<char *>(NORVAK_SIM_PROGRAM)};
            for (const std::string &o : options)
                argv.push_back(const_cast<char *>(o.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(pipe_fds[1]);
        out = fdopen(pipe_fds[0], "r");
        path = next_line();
        return !path.empty();
    }
    std::string next_line() {
        char line[256];
        if (!out || !fgets(line, sizeof line, out)) return "";
        std::string s = line;
        if (!s.empty() && s.back() == '\n') s.pop_back();
        return s;
    }
    // Everything it printed after the path, once it has been stopped.
    std::string stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
        std::string all, line;
        while (!(line = next_line()).empty())
            all += line + "\n";
        if (out) fclose(out);
        out = nullptr;
        return all;
    }
    ~SIMULATOR() { stop(); }
};

// The line settings of the device at path, as a program opening it finds them.
inline termios settings_of(const std::string &path) {
    termios t{};
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
        tcgetattr(fd, &t);
        close(fd);
    }
    return t;
}

// Whether a program holds the device at path for its exclusive use
// (TIOCEXCL): then no other can open it, but root, who can ask.
inline bool held_exclusively(const std::string &path) {
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return errno == EBUSY;
    int exclusive = 0;
    ioctl(fd, TIOCGEXCL, &exclusive);
    close(fd);
    return exclusive != 0;
}

inline bool same_settings(const termios &a, const termios &b) {
    return a.c_cflag == b.c_cflag && a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag &&
           a.c_lflag == b.c_lflag && cfgetospeed(&a) == cfgetospeed(&b);
}
