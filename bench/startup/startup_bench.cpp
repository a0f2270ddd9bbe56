// Time from start to the splash window in a real terminal: with setup.dat and
// data/default.dat as an operator has them after a first save, with neither
// (a refusal tone for each), and with a damaged setup.dat: 10 MB of random
// bytes (no 0x1A or 0xFF, which end a file) in place of the setup record.
// Prints the three and the damaged one's ratio to none and judges none;
// exits 1 when the splash never showed. Usage:
//   startup_bench [runs, default 5 | --quick, one run for the suite's smoke test]
#include "tests/e2e/terminal.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// The median, or -1 when any run never showed the splash.
double median_of(const fs::path &dir, int runs) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(time_to_splash(dir));
    std::sort(times.begin(), times.end());
    return times.front() < 0 ? -1 : times[times.size() / 2];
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
    fs::remove(dir / "setup.dat");
    fs::remove(dir / "data" / "default.dat");

    double clean = median_of(dir, runs);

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
    double damaged = median_of(dir, runs);

    std::printf("start-up to the splash, median of %d runs\n", runs);
    std::printf("  both records present:    %8.1f ms\n", present);
    std::printf("  neither record:          %8.1f ms\n", clean);
    std::printf("  10 MB damaged setup.dat: %8.1f ms  (%.2fx)\n", damaged,
                clean > 0 ? damaged / clean : 0.0);
    fs::remove_all(dir);
    return present >= 0 && clean >= 0 && damaged >= 0 ? 0 : 1;
}
