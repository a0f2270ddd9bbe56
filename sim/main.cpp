// norvak-sim: the programmer with a pager in it, on a pseudo-terminal (its
// path is printed first) or on a tty given by path, for trying the real serial
// path without the hardware.
#include "base/events.h"
#include "sim/far_end.h"
#include "sim/programmer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char USAGE[] =
    "usage: norvak-sim [--tty PATH] [--pager FILE] [--silent] [--lose-echo N]\n"
    "                  [--bad-checksum] [--noise TEXT] [--stop-after N] [--slow MS]\n"
    "                  [--wrong-byte N]\n"
    "       norvak-sim --help | --version\n"
    "Serves a VEM programmer with a pager in it at 2400 bit/s 8N2. Without --tty it\n"
    "opens a pseudo-terminal. The first line it prints is the path of its line, to\n"
    "give the program, e.g.\n"
    "  NORVAK_COM1=/dev/pts/7 norvak\n"
    "then it tells each line setting the program's side chooses, and each save.\n"
    "--pager FILE keeps the pager's 128 bytes in FILE (read at start, written after\n"
    "every programming). The other options are faults for tests:\n"
    "  --silent         answers nothing at all\n"
    "  --lose-echo N    does not send echo number N (from 0) of a session\n"
    "  --bad-checksum   the checksum after a whole-memory read is off by one\n"
    "  --noise TEXT     sends TEXT before every end mark\n"
    "  --stop-after N   sends nothing more after N bytes of a session\n"
    "  --slow MS        pauses MS milliseconds before each answer\n"
    "  --wrong-byte N   keeps byte N (0 to 127) of the memory inverted when it is written\n";

FAR_END end;
PROGRAMMER programmer;
std::string pager_file;
LINE_FORMAT seen{0, 0, PARITY::NONE, 0};
bool told_format = false;

// The PC side's settings decide whether the programmer can make sense of the
// bytes. The PC side sets them as it opens the line and puts its old ones
// back as it closes it: either way what the programmer was in the middle of
// is over, and settings of its own format start a new session. A close and
// the next open may come as one piece of news, with the format unchanged.
void check_format() {
    LINE_FORMAT now = line_end_format(end);
    bool set = end.settings_set;
    end.settings_set = false;
    if (same_format(now, seen) && !set) return;
    bool matches = programmer_answers(now);
    if (!same_format(now, seen))
        std::printf("line %u %s (bit/s, data bits, parity, stop bits) %s: %s\n",
                    unsigned(now.bit_rate), frame_text(now).c_str(),
                    told_format ? "set by the program's side" : "to begin with",
                    matches ? "the programmer's format, so it answers"
                            : "not the programmer's 2400 8N2, so it does not answer");
    told_format = true;
    seen = now;
    std::fflush(stdout);
    if (matches || set) programmer_session(programmer);
    programmer.line_matches = matches;
}

void readable() {
    int8u buffer[256];
    for (;;) {
        int n = line_end_read(end, buffer, sizeof buffer);
        if (n < 0) {
            std::fprintf(stderr, "norvak-sim: the line is gone\n");
            std::exit(1);
        }
        check_format();
        if (n == 0) break;
        // Heard at once, but timed from the moment each byte had arrived, so
        // that an echo takes one wake-up: its own moment on the line.
        usec now = clock_now();
        for (int i = 0; i < n; ++i)
            programmer_hear(programmer, buffer[i], far_end_arrival(end, seen, now));
    }
    if (programmer.written && !pager_file.empty()) {
        programmer.written = false;
        if (programmer_save(programmer, pager_file))
            std::printf("pager programmed: its 128 bytes saved in %s\n", pager_file.c_str());
        else
            std::fprintf(stderr, "norvak-sim: cannot write %s\n", pager_file.c_str());
        std::fflush(stdout);
    }
}

// The whole number after option i; i moves past it only when there is one.
bool number_argument(int &i, int argc, char **argv, long &value) {
    if (i + 1 >= argc) return false;
    char *stop;
    value = std::strtol(argv[i + 1], &stop, 10);
    if (!*argv[i + 1] || *stop != 0 || value < 0) return false;
    ++i;
    return true;
}

} // namespace

int main(int argc, char **argv) {
    programmer_power_on(programmer);
    const char *tty = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        long n = 0;
        if (a == "--tty" && i + 1 < argc)
            tty = argv[++i];
        else if (a == "--pager" && i + 1 < argc)
            pager_file = argv[++i];
        else if (a == "--wrong-byte" && number_argument(i, argc, argv, n)) {
            if (n > 127) {
                std::fprintf(stderr, "norvak-sim: --wrong-byte takes a byte 0 to 127, not %ld\n",
                             n);
                return 2;
            }
            programmer.faults.wrong_byte = int(n); // the pager keeps byte N inverted
        } else if (a == "--silent")
            programmer.faults.silent = true;
        else if (a == "--bad-checksum")
            programmer.faults.bad_read_checksum = true;
        else if (a == "--noise" && i + 1 < argc)
            programmer.faults.noise = argv[++i];
        else if (a == "--lose-echo" && number_argument(i, argc, argv, n))
            programmer.faults.lose_echo = int(n);
        else if (a == "--stop-after" && number_argument(i, argc, argv, n))
            programmer.faults.stop_after = n;
        else if (a == "--slow" && number_argument(i, argc, argv, n))
            programmer.faults.answer_delay = usec(n) * 1000;
        else if (a == "--help") {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (a == "--version") {
            std::printf("norvak-sim %s, the VEM programmer simulator of Norvak Programming "
                        "Software\n",
                        NORVAK_VERSION);
            return 0;
        } else {
            bool known = a == "--tty" || a == "--pager" || a == "--noise" || a == "--lose-echo" ||
                         a == "--stop-after" || a == "--slow" || a == "--wrong-byte";
            if (!known)
                std::fprintf(stderr, "norvak-sim: unknown option %s\n", a.c_str());
            else if (i + 1 >= argc)
                std::fprintf(stderr, "norvak-sim: %s needs a value\n", a.c_str());
            else
                std::fprintf(stderr, "norvak-sim: %s needs a whole number, not %s\n", a.c_str(),
                             argv[i + 1]);
            std::fputs(USAGE, stderr);
            return 2;
        }
    }
    if (!pager_file.empty()) programmer_load(programmer, pager_file);

    std::string error;
    if (!(tty ? far_end_open_tty(end, tty, error) : far_end_open_pty(end, error))) {
        std::fprintf(stderr, "norvak-sim: %s: %s\n", tty ? tty : "pseudo-terminal", error.c_str());
        return 1;
    }
    // The path alone first, for scripts that read it.
    std::printf("%s\n", end.path.c_str());
    std::printf("programmer with a pager in it, on %s: NORVAK_COM1=%s norvak\n", end.path.c_str(),
                end.path.c_str());
    std::fflush(stdout);
    check_format();
    // Its own bytes leave at the line's pace: on a tty the kernel keeps it, so
    // each byte is written as it starts; a pseudo-terminal does not, so each
    // is written once its last stop bit would have left.
    programmer.emit_at_start = end.paced;
    programmer.emit = [](int8u byte, usec) { line_end_write(end, byte); };
    watch_fd(end.fd, readable);
    for (;;)
        idle();
}
