// `norvak log` over a shop's programming log: a log of 1,000,000 run lines
// (two capcodes each, capcode 1 advancing by 8 a pager and starting again
// at the top of the range), then wall time and peak resident memory of
//   norvak log --capcode N   (N capcode 1 of the last line)
//   norvak log               (every line as CSV, to /dev/null)
//   norvak log               (every line as a table, on a pseudo-terminal)
// each beside grep -F and awk over the same file. Medians of interleaved
// rounds; prints the figures and judges none; exits 1 when something could
// not be measured or norvak printed other lines than the log holds.
// GNU grep stops at its first match when it writes to /dev/null, so grep
// writes to a file; the others to /dev/null.
// Usage: log_bench [--quick | LINES] [--program PATH]
//   --quick: 20,000 lines and one round, the suite's smoke test
//   --program: another build's norvak (main's, say), for a before and after
#include "register/register_log.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char **environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct COST {
    double wall_ms = -1;   // -1: it could not be run, or it failed
    double peak_kib = 0;   // its peak resident memory
    std::size_t bytes = 0; // what reached the terminal, for the table
};

// Runs ARGV with its standard output on the file OUT (or on a
// pseudo-terminal when OUT is empty, read to its end by this process).
COST timed(const std::vector<std::string> &args, const std::string &out) {
    COST cost;
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    int master = -1, target;
    if (out.empty()) {
        if (openpty(&master, &target, nullptr, nullptr, nullptr) != 0) return cost;
    } else if ((target = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666)) < 0) {
        return cost;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, target, STDOUT_FILENO);
    if (master >= 0) posix_spawn_file_actions_addclose(&actions, master);
    auto started = Clock::now();
    pid_t child;
    int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(target);
    if (spawned != 0) {
        if (master >= 0) close(master);
        return cost;
    }
    bool drained = true;
    if (master >= 0) {
        // The table to its end; a terminal that stays silent for 60 s ends it.
        char buffer[65536];
        for (;;) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 60000) <= 0) {
                drained = false;
                kill(child, SIGKILL);
                break;
            }
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) break; // EIO: the program closed the terminal
            cost.bytes += std::size_t(n);
        }
        close(master);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) return cost;
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    // grep says 1 when it found nothing; the program and awk say 0.
    bool ok = WIFEXITED(status) && (WEXITSTATUS(status) == 0 || args[0] == "grep");
    if (!ok || !drained) return cost;
    cost.wall_ms = ms;
    cost.peak_kib = double(usage.ru_maxrss);
    return cost;
}

std::size_t lines_of(const std::string &path) {
    std::size_t lines = 0;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        for (int c; (c = std::fgetc(f)) != EOF;)
            lines += c == '\n';
        std::fclose(f);
    }
    return lines;
}

// The log of LINES run lines; capcode 1 of line i is 8 (i mod 262,144) + 7,
// so each comes back every 262,144 pagers. The lines that hold N, or -1
// when it could not be written.
long write_log(const std::string &path, long lines, long n) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return -1;
    long matches = 0;
    std::vector<std::string> header(LOG_HEADER, LOG_HEADER + LOG_COLUMNS);
    std::fputs(csv_line(header).c_str(), f);
    PAGER_INFO config{};
    std::strcpy(config.baud_rate, "1200");
    std::strcpy(config.pocsag_logic, "NORMAL  ");
    for (int c = 0; c < 2; ++c)
        std::strcpy(config.capcode_info[c].capcode_on, "\xFB");
    unsigned char image[128] = {};
    LOG_ENTRY entry{.operation = "run",
                    .record = "fleet",
                    .verified = VERIFY_PASSED,
                    .image = image,
                    .config = &config};
    char serial[16], time[32];
    entry.serial = serial;
    for (long i = 0; i < lines; ++i) {
        long capcode = 8 * (i % 262144) + 7, second = capcode == 2097151 ? 7 : capcode + 8;
        matches += capcode == n || second == n;
        std::snprintf(config.capcode_info[0].capcode, sizeof config.capcode_info[0].capcode,
                      "%07ld", capcode);
        std::snprintf(config.capcode_info[1].capcode, sizeof config.capcode_info[1].capcode,
                      "%07ld", second);
        std::snprintf(serial, sizeof serial, "%06ld", i % 1000000);
        std::snprintf(time, sizeof time, "2026-%02ld-%02ldT%02ld:%02ld:%02ld+01:00",
                      1 + i / 2400000 % 12, 1 + i / 86400 % 28, i / 3600 % 24, i / 60 % 60, i % 60);
        image[104] = (unsigned char)i;
        std::fputs(csv_line(log_fields(entry, time)).c_str(), f);
    }
    return std::fclose(f) == 0 ? matches : -1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() || v.front() < 0 ? -1 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    bool quick = false;
    long lines = 1000000;
    std::string program = NORVAK_PROGRAM;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--quick")
            quick = true, lines = 20000;
        else if (a == "--program" && i + 1 < argc)
            program = fs::absolute(argv[++i]).string();
        else
            lines = std::max(1L, std::atol(argv[i]));
    }
    int rounds = quick ? 1 : 5;
    std::string tmpl = (fs::temp_directory_path() / "norvak-log-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return 1;
    fs::path dir = tmpl;
    fs::create_directory(dir / "data");
    std::string log = (dir / "data" / "log.csv").string(), out = (dir / "out").string();
    long n = 8 * ((lines - 1) % 262144) + 7; // the last line's capcode 1
    long found = write_log(log, lines, n);
    if (found < 0 || chdir(dir.c_str()) != 0) return 1;
    std::size_t matches = std::size_t(found);
    std::string capcode = std::to_string(n), padded;
    char seven[16];
    std::snprintf(seven, sizeof seven, "%07ld", n);
    padded = seven;
    std::string columns; // awk: capcode 1 to 6 are columns 8 to 13
    for (int c = 8; c <= 13; ++c)
        columns += (c > 8 ? " || $" : "$") + std::to_string(c) + " == " + capcode;
    struct QUERY {
        const char *what;
        std::vector<std::string> args;
        std::string out;
    };
    const QUERY QUERIES[] = {
        {"norvak log --capcode N", {program, "log", "--capcode", capcode}, "/dev/null"},
        {"grep -F N", {"grep", "-F", padded, log}, out},
        {"awk (capcode columns == N)", {"awk", "-F,", columns, log}, "/dev/null"},
        {"norvak log > /dev/null", {program, "log"}, "/dev/null"},
        {"grep -F -c , (every line)", {"grep", "-F", "-c", ",", log}, out},
        {"awk '{print}'", {"awk", "{print}", log}, "/dev/null"},
        {"norvak log on a terminal", {program, "log"}, ""},
    };
    const int QUERY_COUNT = sizeof QUERIES / sizeof QUERIES[0];
    std::vector<double> wall[QUERY_COUNT], peak[QUERY_COUNT];
    std::size_t table_bytes = 0;
    for (int r = 0; r < rounds; ++r)
        for (int q = 0; q < QUERY_COUNT; ++q) {
            COST cost = timed(QUERIES[q].args, QUERIES[q].out);
            wall[q].push_back(cost.wall_ms);
            peak[q].push_back(cost.peak_kib);
            if (QUERIES[q].out.empty()) table_bytes = cost.bytes;
        }

    // What norvak printed: the header and the lines that hold N.
    COST check = timed(QUERIES[0].args, out);
    std::size_t printed = lines_of(out);
    bool right = check.wall_ms >= 0 && printed == matches + 1;

    std::printf("programming log: %ld lines, %.1f MB; N = %s on %zu lines; median of %d\n", lines,
                double(fs::file_size(log)) / 1e6, capcode.c_str(), matches, rounds);
    bool measured = right;
    for (int q = 0; q < QUERY_COUNT; ++q) {
        double ms = median(wall[q]);
        measured = measured && ms >= 0;
        std::printf("  %-28s %9.1f ms  peak %7.1f MiB\n", QUERIES[q].what, ms,
                    *std::max_element(peak[q].begin(), peak[q].end()) / 1024);
    }
    std::printf("  (the table: %.1f MB on the terminal)\n", double(table_bytes) / 1e6);
    if (!right)
        std::printf("norvak log --capcode %s printed %zu lines, not the header and %zu\n",
                    capcode.c_str(), printed, matches);
    fs::remove_all(dir);
    return measured ? 0 : 1;
}
