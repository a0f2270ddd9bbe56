// Exchange time against the line's floor, and the CPU the exchange costs, for
// a read and a write at 2400 bit/s: against the built-in programmer, and over
// a pseudo-terminal to norvak-sim; and the time a read takes to its result on
// a device that is not there. Prints figures and judges none of them; exits 1
// when an exchange fails, which leaves nothing to measure. Usage:
//   link_bench [rounds, default 3 | --quick, one round for the suite's smoke test]
#include "base/events.h"
#include "image/vem.h"
#include "link/vem_io.h"
#include "pc/machine.h"
#include "serial/serial.h"
#include "sim/line.h"

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const double CHARACTER = 11.0 / 2400.0; // seconds on the line for one byte at 8N2
// Bytes on the line, each echoed write byte counted with its echo:
// read: greeting 16 + CR, r 3 + CR, 128 + checksum + CR.
// write: greeting 16 + CR, e + CR, w 3 + CR, 105 x 2 + CR, r 3 + CR + 12 + CR,
//        w 3 + CR, 17 x 2 + CR, d + CR.
const int READ_CHARACTERS = 17 + 4 + 130;
const int WRITE_CHARACTERS = 17 + 2 + 4 + 211 + 17 + 4 + 35 + 2;
// Turns of the line, where one side waits for the other's answer before it
// sends on: each costs the two ends' reaction on top of the floor.
// read: greeting, r. write: greeting, e, w, 105 echoes, r, w, 17 echoes, d.
const int READ_TURNS = 2;
const int WRITE_TURNS = WRITE_WAITS;

double cpu_seconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

struct FIGURES {
    int result;
    double exchange; // to the start of the closing break
    double total;
    double cpu;
};

FIGURES run(bool write) {
    std::vector<PORT_ACCESS> trace;
    trace.reserve(20000);
    machine_trace(&trace);
    usec start = clock_now();
    double cpu = cpu_seconds();
    int result = write ? write_vem(data, 1) : read_vem(data, 1);
    cpu = cpu_seconds() - cpu;
    usec end = clock_now();
    machine_trace(nullptr);
    usec break_at = end;
    for (const PORT_ACCESS &a : trace)
        if (a.write && a.port == 0x3FB && (a.value & 0x40)) {
            break_at = a.when;
            break;
        }
    return FIGURES{result, double(break_at - start) / 1e6, double(end - start) / 1e6, cpu};
}

// False when an exchange failed, which leaves the figures meaningless.
bool report(const char *path, bool write, int rounds) {
    int characters = write ? WRITE_CHARACTERS : READ_CHARACTERS;
    double floor = characters * CHARACTER;
    double worst = 0, sum = 0, cpu = 0, total = 0;
    int failures = 0;
    for (int i = 0; i < rounds; ++i) {
        FIGURES f = run(write);
        failures += f.result != 0;
        sum += f.exchange;
        worst = std::max(worst, f.exchange);
        cpu += f.cpu;
        total += f.total;
    }
    double mean = sum / rounds;
    int turns = write ? WRITE_TURNS : READ_TURNS;
    std::printf("%-22s %-5s exchange %.4f s (worst %.4f)  floor %.4f s  ratio %.4f  "
                "over the floor %.0f us a turn  "
                "cpu %.2f ms = %.2f%% of the exchange (whole call %.3f s)%s\n",
                path, write ? "write" : "read", mean, worst, floor, mean / floor,
                (mean - floor) / turns * 1e6, cpu / rounds * 1000, 100 * cpu / sum, total / rounds,
                failures ? "  SOME EXCHANGES FAILED" : "");
    return failures == 0;
}

// A read on a port whose device is not there, from its start to its result;
// false when the result is not Port Not Responding.
bool report_missing(int rounds) {
    const char *device = "/nonexistent/ttyQ";
    setenv("NORVAK_COM2", device, 1);
    double worst = 0, sum = 0;
    bool answered = false;
    for (int i = 0; i < rounds; ++i) {
        usec start = clock_now();
        answered |= read_vem(data, 2) != VEM_PORT_NOT_RESPONDING;
        double seconds = double(clock_now() - start) / 1e6;
        sum += seconds;
        worst = std::max(worst, seconds);
    }
    std::printf("%-22s read  to its result %.3f ms (worst %.3f)%s\n", "missing device",
                sum / rounds * 1000, worst * 1000, answered ? "  NOT PORT NOT RESPONDING" : "");
    return !answered;
}

} // namespace

int main(int argc, char **argv) {
    bool quick = argc > 1 && std::string(argv[1]) == "--quick";
    int rounds = quick ? 1 : argc > 1 ? std::atoi(argv[1]) : 3;
    if (rounds < 1) rounds = 1;
    sim_install(); // `sim` ports are the built-in programmer, as in the program
    clock_set_manual(false);
    machine_reset();

    bool measured = report_missing(rounds);
    setenv("NORVAK_COM1", "sim", 1);
    measured &= report("built-in programmer", false, rounds);
    measured &= report("built-in programmer", true, rounds);

    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return 1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipe_fds[1], 1);
        execl(NORVAK_SIM_PROGRAM, NORVAK_SIM_PROGRAM, (char *)nullptr);
        _exit(127);
    }
    close(pipe_fds[1]);
    FILE *out = fdopen(pipe_fds[0], "r");
    char path[256] = "";
    if (out && fgets(path, sizeof path, out)) {
        std::string p = path;
        if (!p.empty() && p.back() == '\n') p.pop_back();
        setenv("NORVAK_COM1", p.c_str(), 1);
        measured &= report("pty to norvak-sim", false, rounds);
        measured &= report("pty to norvak-sim", true, rounds);
    } else {
        std::printf("norvak-sim did not start\n");
        measured = false;
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return measured ? 0 : 1;
}
