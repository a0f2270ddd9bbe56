// A small full-screen program that the terminal harness is tried on.
//   probe keys    shows the bytes of every key it reads on row 1; 'a' switches
//                 the cursor keys between normal and application mode; 'q' ends.
//   probe screen  on the alternate screen with a hidden cursor, draws every DOS
//                 attribute as a 16 x 16 block (attribute row*16+col), box
//                 characters on row 17 and the window size on row 18; 'b' rings
//                 the bell, 'q' ends with the terminal given back, 'k' ends with
//                 status 3 leaving it as it is.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t resized = 0;
termios saved;

void out(const char *s) {
    for (size_t n = std::strlen(s); n > 0;) {
        ssize_t w = write(1, s, n);
        if (w <= 0) return;
        s += w;
        n -= size_t(w);
    }
}

void show_size() {
    winsize ws = {};
    ioctl(1, TIOCGWINSZ, &ws);
    char buf[64];
    std::snprintf(buf, sizeof buf, "\x1b[18;1H\x1b[0m\x1b[Ksize %dx%d", ws.ws_col, ws.ws_row);
    out(buf);
}

void draw_attributes() {
    static const int palette[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    char buf[64];
    for (int a = 0; a < 256; ++a) {
        int fg = palette[a & 7] + (a & 8), bg = palette[a >> 4 & 7];
        std::snprintf(buf, sizeof buf, "\x1b[%d;%dH\x1b[0;%d;%d%sm#", a / 16 + 1, a % 16 + 1,
                      fg < 8 ? 30 + fg : 90 + fg - 8, 40 + bg, a & 0x80 ? ";5" : "");
        out(buf);
    }
    out("\x1b[17;1H\x1b[0m\u250c\u2500\u2510\u2502\u2514\u2518\u251c\u2524\u2554\u2550\u2557"
        "\u2551\u255a\u255d\u2560\u2563\u221a");
}

} // namespace

int main(int argc, char **argv) {
    bool screen = argc > 1 && std::strcmp(argv[1], "screen") == 0;
    tcgetattr(0, &saved);
    termios raw = saved;
    cfmakeraw(&raw);
    tcsetattr(0, TCSANOW, &raw);
    struct sigaction sa = {};
    sa.sa_handler = [](int) { resized = 1; };
    sigaction(SIGWINCH, &sa, nullptr);

    bool application = false;
    if (screen) {
        out("\x1b[?1049h\x1b[?25l\x1b[?1h\x1b=\x1b[H\x1b[2J");
        draw_attributes();
        show_size();
    } else {
        out("\x1b[H\x1b[2Jready");
    }
    for (;;) {
        if (resized) {
            resized = 0;
            if (screen) show_size();
        }
        pollfd p = {0, POLLIN, 0};
        if (poll(&p, 1, -1) < 0) continue;
        unsigned char buf[64];
        ssize_t n = read(0, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 1;
        if (screen) {
            for (ssize_t i = 0; i < n; ++i) {
                if (buf[i] == 'b') out("\a");
                if (buf[i] == 'k') return 3;
                if (buf[i] == 'q') {
                    out("\x1b[0m\x1b[?1l\x1b>\x1b[?25h\x1b[?1049l");
                    tcsetattr(0, TCSANOW, &saved);
                    return 0;
                }
            }
            continue;
        }
        if (n == 1 && buf[0] == 'q') {
            tcsetattr(0, TCSANOW, &saved);
            return 0;
        }
        if (n == 1 && buf[0] == 'a') {
            application = !application;
            out(application ? "\x1b[?1h\x1b[2;1Happlication" : "\x1b[?1l\x1b[2;1Hnormal     ");
            continue;
        }
        std::string hex;
        char byte[4];
        for (ssize_t i = 0; i < n; ++i) {
            std::snprintf(byte, sizeof byte, i ? " %02x" : "%02x", buf[i]);
            hex += byte;
        }
        out(("\x1b[1;1H\x1b[K" + hex).c_str());
    }
}
