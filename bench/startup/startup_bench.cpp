// Time from start to the splash window in a real terminal: with setup.dat and
// data/default.dat as an operator has them after a first save, with neither
// (a refusal tone for each), and with a damaged setup.dat of 10 MB.
// Prints the three and the damaged one's ratio to none. Beside its peers,
// each taken in turns with them: `norvak --version` beside version_floor, a
// C++ program that links only its runtime, the C library and ncurses; the
// time to the first complete frame and the resident memory at the menu
// beside `dialog --menu` and `whiptail --menu` with four items. Judges none
// of the figures; exits 1 when the program's could not be measured. Usage:
//   startup_bench [runs, default 5 | --quick, one run for the suite's smoke test]
#include "bench/bench_parts.h"
#include "tests/e2e/terminal.h"

#include <unistd.h>

#include <algorithm>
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

// Milliseconds until the splash shows, or -1 when it never did.
double time_to_splash(const fs::path &dir) {
    Terminal t;
    auto started = Clock::now();
    if (!t.start({NORVAK_PROGRAM}, dir.string())) return -1;
    if (!t.wait_text(8, 27, "Norvak Programming Software", 600000)) return -1;
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    t.stop();
    return ms;
}

double median_of(const fs::path &dir, int runs) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(time_to_splash(dir));
    return median(times);
}

// Milliseconds until a program run without a terminal ends, -1 when it fails.
double run_ms(const std::vector<std::string> &argv, const fs::path &dir) {
    auto started = Clock::now();
    PLAIN_RUN run = run_without_terminal(argv, dir.string());
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    return run.status == 0 && !run.out.empty() ? ms : -1;
}

long resident_kb(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
    return -1;
}

// A menu program's start: milliseconds to its first complete frame, and
// what it holds resident once at its menu (after the keys of to_menu and
// the output that follows them).
struct MENU_START {
    std::vector<double> frame_ms;
    std::vector<double> rss_kb;
};

void start_menu(const std::vector<std::string> &argv, const fs::path &dir,
                const std::function<bool(const Terminal &)> &ready,
                const std::vector<const char *> &to_menu, MENU_START &start) {
    Terminal t;
    auto started = Clock::now();
    if (!t.start(argv, dir.string()) || !t.wait_until([&] { return ready(t); })) {
        start.frame_ms.push_back(-1);
        start.rss_kb.push_back(-1);
        return;
    }
    start.frame_ms.push_back(
        std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    for (const char *k : to_menu)
        t.key(k);
    while (t.pump(100)) {
    }
    start.rss_kb.push_back(double(resident_kb(t.pid())));
    t.stop();
}

// 10 MB of random bytes (no 0x1A or 0xFF, which end a file) in place of the
// setup record.
void write_damaged_setup(const fs::path &dir) {
    std::mt19937 random(1994);
    std::string bytes(10 << 20, '\0');
    for (char &c : bytes) {
        int b;
        do
            b = int(random() & 0xFF);
        while (b == 0x1A || b == 0xFF);
        c = char(b);
    }
    std::ofstream(dir / "setup.dat", std::ios::binary) << bytes;
}

} // namespace

int main(int argc, char **argv) {
    bool quick = argc > 1 && std::string(argv[1]) == "--quick";
    int runs = quick ? 1 : argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::string tmpl = (fs::temp_directory_path() / "norvak-startup-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return 1;
    fs::path dir = tmpl;
    fs::create_directory(dir / "help");
    fs::create_directory(dir / "data");

    std::ofstream(dir / "setup.dat", std::ios::binary)
        << "begin setup\r\n\tsecurity_code=58316\r\n\tio_port=COM1\r\nend setup;\r\n";
    std::ofstream(dir / "data" / "default.dat", std::ios::binary)
        << "begin edit\r\n\tsecurity_code=58316\r\nend edit;\r\n";
    double present = median_of(dir, runs);

    // Beside the peers, with the records as an operator has them, in turns,
    // so that a busy moment of the machine falls on all of them alike.
    std::vector<double> version, floor;
    for (int i = 0; i < runs; ++i) {
        version.push_back(run_ms({NORVAK_PROGRAM, "--version"}, dir));
        floor.push_back(run_ms({VERSION_FLOOR, "--version"}, dir));
    }
    const PEER_MENU peers[] = {peer_menu("dialog"), peer_menu("whiptail")};
    MENU_START norvak_start, peer_starts[std::size(peers)];
    for (int i = 0; i < runs; ++i) {
        start_menu({NORVAK_PROGRAM}, dir, norvak_first_frame, {"Space"}, norvak_start);
        for (size_t p = 0; p < std::size(peers); ++p)
            if (!peers[p].argv.empty())
                start_menu(peers[p].argv, dir, peers[p].ready, {}, peer_starts[p]);
    }

    fs::remove(dir / "setup.dat");
    fs::remove(dir / "data" / "default.dat");
    double clean = median_of(dir, runs);
    write_damaged_setup(dir);
    double damaged = median_of(dir, runs);

    std::printf("start-up to the splash, median of %d runs\n", runs);
    std::printf("  both records present:    %8.1f ms\n", present);
    std::printf("  neither record:          %8.1f ms\n", clean);
    std::printf("  10 MB damaged setup.dat: %8.1f ms  (%.2fx)\n", damaged,
                clean > 0 ? damaged / clean : 0.0);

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
    return present >= 0 && clean >= 0 && damaged >= 0 && version_ms >= 0 &&
                   median(norvak_start.frame_ms) >= 0
               ? 0
               : 1;
}
