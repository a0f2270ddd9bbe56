// A run of N pagers (norvak run NAME --count N, Enter for each) against N
// separate `norvak program NAME` calls, on the built-in programmer at the
// line's real rate: wall time and CPU of each, per pager. Then the
// programming log's cost: appending its line, per exchange. Prints the
// figures and judges none; exits 1 when something could not be measured.
// Usage: runs_bench [pagers, default 10 | --quick, 2 pagers and fewer lines]
#include "register/register_log.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct COST {
    double wall_ms = -1, cpu_ms = 0;
};

double children_cpu_ms() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// The shell command's wall time and its children's CPU; -1 when it failed.
COST timed(const std::string &command) {
    COST cost;
    double cpu = children_cpu_ms();
    auto started = Clock::now();
    if (std::system(command.c_str()) != 0) return cost;
    cost.wall_ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    cost.cpu_ms = children_cpu_ms() - cpu;
    return cost;
}

} // namespace

int main(int argc, char **argv) {
    bool quick = argc > 1 && std::string(argv[1]) == "--quick";
    int pagers = quick ? 2 : argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    int lines = quick ? 200 : 5000;
    std::string tmpl = (fs::temp_directory_path() / "norvak-runs-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return 1;
    fs::path dir = tmpl;
    std::string in_dir = "cd '" + dir.string() + "' && export NORVAK_COM1=sim:pager.img && ";
    std::string program = std::string("'") + NORVAK_PROGRAM + "'";
    if (std::system((in_dir + program + " read fleet -q").c_str()) != 0) return 1;
    // A new pager has every capcode off, and a run advances only capcodes in
    // use: capcode 1 on, at 1234567.
    std::string record;
    {
        std::ifstream in(dir / "data" / "fleet.dat", std::ios::binary);
        record.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::size_t first = record.find("capcode[0]=[0000008][ ]");
    if (first == std::string::npos) return 1;
    record.replace(first, 23, "capcode[0]=[1234567][\xFB]");
    std::ofstream(dir / "data" / "fleet.dat", std::ios::binary) << record;

    std::string enters;
    for (int i = 0; i < pagers; ++i)
        enters += "\\n";
    COST run = timed(in_dir + "printf '" + enters + "' | " + program + " run fleet --count " +
                     std::to_string(pagers) + " -q >/dev/null 2>&1");
    // The pager in the programmer is the run's last: the register gives
    // capcode 1234567 to the run's first, so the operator says it is that one.
    std::string singles;
    for (int i = 0; i < pagers; ++i)
        singles += (i ? " && " : "") + program + " program fleet -q --same-pager";
    COST single = timed(in_dir + "{ " + singles + "; } >/dev/null 2>&1");

    // The log's own cost: its line built and appended under its lock, in a
    // log that grows as a shop's does.
    if (chdir(dir.c_str()) != 0) return 1;
    PAGER_INFO config{};
    std::strcpy(config.capcode_info[0].capcode, "1234567");
    std::strcpy(config.capcode_info[0].capcode_on, "\xFB");
    std::strcpy(config.baud_rate, "1200");
    std::strcpy(config.pocsag_logic, "NORMAL  ");
    unsigned char image[128] = {};
    LOG_ENTRY entry;
    entry.operation = "run";
    entry.record = "fleet";
    entry.image = image;
    entry.config = &config;
    entry.serial = "000100";
    int failures = 0;
    auto started = Clock::now();
    for (int i = 0; i < lines; ++i)
        failures += append_log(entry) != 0;
    double per_line_us =
        std::chrono::duration<double, std::micro>(Clock::now() - started).count() / lines;

    std::printf("%d pagers on the built-in programmer at 2400 bit/s\n", pagers);
    std::printf("  norvak run --count %-3d  %8.0f ms  %6.0f ms a pager  CPU %6.1f ms a pager\n",
                pagers, run.wall_ms, run.wall_ms / pagers, run.cpu_ms / pagers);
    std::printf("  %3d x norvak program    %8.0f ms  %6.0f ms a pager  CPU %6.1f ms a pager\n",
                pagers, single.wall_ms, single.wall_ms / pagers, single.cpu_ms / pagers);
    std::printf("programming log: %d lines appended, %.1f us a line (%d failed)\n", lines,
                per_line_us, failures);
    fs::remove_all(dir);
    return run.wall_ms >= 0 && single.wall_ms >= 0 && failures == 0 ? 0 : 1;
}
