// Time from start to the splash window in a real terminal, and the program's
// peak memory by then: with setup.dat and data/default.dat as an operator has
// them after a first save, with neither (a refusal tone for each), with a
// damaged setup.dat, and with both damaged: 10 MB of random bytes each (no
// 0x1A or 0xFF, which end a file) in place of the records. Beside them, the
// time to read the damaged bytes once, from the page cache as the program
// finds them. Prints the figures and the damaged ones' ratios. Beside its
// peers, each taken in turns with them: `norvak --version` beside
// version_floor, a C++ program that links only its runtime, the C library
// and ncurses; the time to the first complete frame and the resident memory
// at the menu beside `dialog --menu` and `whiptail --menu` with four items.
// Judges none of the figures; exits 1 when the program's could not be
// measured. Usage:
//   startup_bench [runs, default 5 | --quick, one run for the suite's smoke test]
//                 [--program PATH, another build of norvak]
#include "bench/bench_parts.h"
#include "tests/e2e/terminal.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string program;

struct START {
    double ms = -1; // until the splash shows; -1 when it never did
    long peak_kb = -1;
};

START start_to_splash(const fs::path &dir) {
    START s;
    Terminal t;
    auto started = Clock::now();
    if (!t.start({program}, dir.string())) return s;
    if (!t.wait_text(8, 27, "Norvak Programming Software", 600000)) return s;
    s.ms = ms_since(started);
    s.peak_kb = status_kb(t.pid(), "VmHWM");
    t.stop();
    return s;
}

// The medians of runs starts, or ms -1 when any never showed the splash.
START median_of(const fs::path &dir, int runs) {
    std::vector<double> times, peaks;
    for (int i = 0; i < runs; ++i) {
        START s = start_to_splash(dir);
        if (s.ms < 0) return s;
        times.push_back(s.ms);
        peaks.push_back(double(s.peak_kb));
    }
    return {median(times), long(median(peaks))};
}

// Milliseconds to read the files once through, the median of runs.
double read_once_ms(const std::vector<fs::path> &files, int runs) {
    std::vector<double> times;
    std::vector<char> block(1 << 16);
    for (int i = 0; i < runs; ++i) {
        auto started = Clock::now();
        for (const fs::path &file : files) {
            int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) return -1;
            while (read(fd, block.data(), block.size()) > 0) {
            }
            close(fd);
        }
        times.push_back(ms_since(started));
    }
    return median(times);
}

// 10 MB of random bytes with no 0x1A or 0xFF, which end a file.
std::string damaged_bytes() {
    std::mt19937 random(1994);
    std::string bytes(10 << 20, '\0');
    for (char &c : bytes) {
        int b;
        do
            b = int(random() & 0xFF);
        while (b == 0x1A || b == 0xFF);
        c = char(b);
    }
    return bytes;
}

} // namespace

int main(int argc, char **argv) {
    BENCH_OPTIONS options = bench_options(argc, argv, 5, NORVAK_PROGRAM);
    program = options.program;
    int runs = options.count;
    std::string tmpl = (fs::temp_directory_path() / "norvak-startup-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return 1;
    fs::path dir = tmpl;
    fs::create_directory(dir / "help");
    fs::create_directory(dir / "data");
    const fs::path setup = dir / "setup.dat", record = dir / "data" / "default.dat";

    std::ofstream(setup, std::ios::binary)
        << "begin setup\r\n\tsecurity_code=58316\r\n\tio_port=COM1\r\nend setup;\r\n";
    std::ofstream(record, std::ios::binary)
        << "begin edit\r\n\tsecurity_code=58316\r\nend edit;\r\n";
    START present = median_of(dir, runs);

    // Beside the peers, with the records as an operator has them, in turns,
    // so that a busy moment of the machine falls on all of them alike.
    std::vector<double> version, floor;
    for (int i = 0; i < runs; ++i) {
        version.push_back(run_ms({program, "--version"}, dir));
        floor.push_back(run_ms({VERSION_FLOOR, "--version"}, dir));
    }
    const PEER_MENU peers[] = {peer_menu("dialog"), peer_menu("whiptail")};
    MENU_START norvak_start, peer_starts[std::size(peers)];
    for (int i = 0; i < runs; ++i) {
        start_menu({program}, dir, norvak_first_frame, {"Space"}, norvak_start);
        for (size_t p = 0; p < std::size(peers); ++p)
            if (!peers[p].argv.empty())
                start_menu(peers[p].argv, dir, peers[p].ready, {}, peer_starts[p]);
    }

    fs::remove(setup);
    fs::remove(record);
    START clean = median_of(dir, runs);

    const std::string bytes = damaged_bytes();
    std::ofstream(setup, std::ios::binary) << bytes;
    START damaged = median_of(dir, runs);
    double read_setup = read_once_ms({setup}, std::max(runs, 5));
    std::ofstream(record, std::ios::binary) << bytes;
    START both = median_of(dir, runs);
    double read_both = read_once_ms({setup, record}, std::max(runs, 5));

    auto line = [&](const char *what, START s, double read_ms) {
        std::printf("  %-36s %8.1f ms %8ld kB", what, s.ms, s.peak_kb);
        if (read_ms >= 0)
            std::printf("  %5.2fx none; at most %.1f ms, %ld kB",
                        clean.ms > 0 ? s.ms / clean.ms : 0.0, 2 * present.ms + read_ms,
                        present.peak_kb + 2 * long(bytes.size() >> 10));
        std::printf("\n");
    };
    std::printf("start-up to the splash, %s, median of %d runs: time, peak memory (VmHWM)\n",
                program.c_str(), runs);
    line("both records present:", present, -1);
    line("neither record:", clean, -1);
    line("10 MB damaged setup.dat:", damaged, read_setup);
    line("10 MB damaged setup.dat and record:", both, read_both);
    std::printf("  reading the damaged bytes once: %.2f ms for setup.dat, %.2f ms for both\n",
                read_setup, read_both);
    std::printf("  (at most: twice the start with both records present and the reading once;\n"
                "   the peak of that start and twice a damaged file)\n");

    double version_ms = median(version), floor_ms = median(floor);
    std::printf("\nbeside its peers, both records present, median of %d runs in turns\n", runs);
    std::printf("  --version:               %8.1f ms  (version_floor %.1f ms, %.2fx)\n", version_ms,
                floor_ms, floor_ms > 0 ? version_ms / floor_ms : 0.0);
    std::printf("                           first frame   resident at the menu\n");
    auto row = [](const char *name, const MENU_START &start) {
        std::printf("  %-24s%8.1f ms   %8.0f kB\n", name, median(start.frame_ms),
                    median(start.rss_kb));
    };
    row("norvak", norvak_start);
    for (size_t p = 0; p < std::size(peers); ++p)
        if (peers[p].argv.empty())
            std::printf("  %-24s       -  (not installed: scripts/deps.sh bench installs it)\n",
                        peers[p].name.c_str());
        else
            row(peers[p].name.c_str(), peer_starts[p]);
    fs::remove_all(dir);
    return present.ms >= 0 && clean.ms >= 0 && damaged.ms >= 0 && both.ms >= 0 && version_ms >= 0 &&
                   median(norvak_start.frame_ms) >= 0
               ? 0
               : 1;
}
