// A label through a raw print queue of a private printing service
// (tests/support/cups_server.h), from the command to the label's bytes at the
// queue's device: `norvak label unit` with LPT1 on the queue, beside `lp -o
// raw` of the same bytes, taken in turns. A label is through when its command
// has ended and the device holds all its bytes (the capture device puts the
// file in place whole), whichever comes last: lp ends before the label is
// printed, norvak after. Prints both medians and their ratio and judges
// neither; exits 1 when a label of norvak's did not arrive. Usage:
//   label_bench [labels each, default 21 | --quick, three for the suite's
//                smoke test]
#include "bench/bench_parts.h"
#include "tests/e2e/terminal.h"
#include "tests/support/cups_server.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string contents(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Watches the service's folder for the device's file being put in place.
class DEVICE_WATCH {
    int fd = -1;
    std::string name;

  public:
    DEVICE_WATCH(const fs::path &device)
        : fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), name(device.filename().string()) {
        if (fd >= 0) inotify_add_watch(fd, device.parent_path().c_str(), IN_MOVED_TO);
    }
    ~DEVICE_WATCH() {
        if (fd >= 0) close(fd);
    }
    DEVICE_WATCH(const DEVICE_WATCH &) = delete;
    DEVICE_WATCH &operator=(const DEVICE_WATCH &) = delete;
    bool ready() const { return fd >= 0; }
    void forget() {
        alignas(inotify_event) char events[4096];
        while (read(fd, events, sizeof events) > 0) {
        }
    }
    // Waits until the file is put in place, ms at most.
    bool wait(int ms) {
        auto until = Clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            alignas(inotify_event) char events[4096];
            ssize_t n;
            while ((n = read(fd, events, sizeof events)) > 0)
                for (char *at = events; at < events + n;) {
                    auto *event = reinterpret_cast<inotify_event *>(at);
                    if (event->len && name == event->name) return true;
                    at += sizeof(inotify_event) + event->len;
                }
            auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
            if (left.count() <= 0) return false;
            pollfd look{fd, POLLIN, 0};
            poll(&look, 1, int(left.count()));
        }
    }
};

// Milliseconds from the command's start until it has ended and the device
// holds the label, or -1 when the label did not arrive whole.
double label_ms(DEVICE_WATCH &watch, const fs::path &device, const std::string &label,
                const std::vector<std::string> &argv, const std::string &dir,
                const std::vector<std::string> &env) {
    watch.forget();
    auto started = Clock::now();
    PLAIN_RUN run = run_without_terminal(argv, dir, env);
    bool arrived = watch.wait(10000);
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    std::string received = contents(device);
    std::error_code ignored;
    fs::remove(device, ignored);
    if (run.status != 0 || !arrived || received != label) {
        std::fprintf(stderr, "%s: exit status %d, %s\n%s", argv[0].c_str(), run.status,
                     !arrived            ? "no label at the device"
                     : received != label ? "the device's bytes are not the label's"
                                         : "the label arrived",
                     run.err.c_str());
        return -1;
    }
    return ms;
}

} // namespace

int main(int argc, char **argv) {
    bool quick = argc > 1 && std::string(argv[1]) == "--quick";
    int runs = quick ? 3 : argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    std::string tmpl = (fs::temp_directory_path() / "norvak-labels-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return 1;
    fs::path dir = tmpl;
    fs::create_directory(dir / "data");
    std::ofstream(dir / "setup.dat", std::ios::binary)
        << "begin setup\r\n\tsecurity_code=58316\r\n\tprinter[0]=STANDARD LPT1 1200\r\n"
           "end setup;\r\n";
    std::ofstream(dir / "data" / "unit.dat", std::ios::binary)
        << "begin edit\r\n\tsecurity_code=58316\r\n"
           "\tcapcode[0]=[1234560][\xFB][ON ][OFF][ON ][OFF]\r\nend edit;\r\n";

    int status = 1;
    {
        CUPS_SERVER cups;
        ::testing::AssertionResult started = cups.start({TEST_QUEUE("labels")});
        if (!started) {
            std::printf("could not measure: %s\n", started.message());
            fs::remove_all(dir);
            return 1;
        }
        const fs::path device = cups.device_file("labels");
        const std::string service = std::string("CUPS_SERVER=") + std::getenv("CUPS_SERVER");
        // The label's bytes, as lp is given them.
        const fs::path file = dir / "label.prn";
        PLAIN_RUN made = run_without_terminal(
            {NORVAK_PROGRAM, "label", "unit", "--out", file.string()}, dir.string());
        const std::string label = contents(file);
        DEVICE_WATCH watch(device);
        if (made.status != 0 || label.empty() || !watch.ready()) {
            std::printf("could not measure: no label to send (%s)\n", made.err.c_str());
            fs::remove_all(dir);
            return 1;
        }

        const std::vector<std::string> norvak = {NORVAK_PROGRAM, "label", "unit"};
        const std::vector<std::string> norvak_env = {service, "NORVAK_LPT1=labels"};
        std::string lp_program = program_on_path("lp");
        const std::vector<std::string> lp = {lp_program, "-d", "labels",        "-o",
                                             "raw",      "-t", "label of unit", file.string()};
        // The first of each wakes the service and the disk cache, and counts
        // for nothing.
        std::vector<double> norvak_ms, lp_ms;
        for (int i = -1; i < runs; ++i) {
            double n = label_ms(watch, device, label, norvak, dir.string(), norvak_env);
            double l = lp_program.empty()
                           ? 0
                           : label_ms(watch, device, label, lp, dir.string(), {service});
            if (i < 0) continue;
            norvak_ms.push_back(n);
            if (!lp_program.empty()) lp_ms.push_back(l);
        }
        double norvak_median = median(norvak_ms), lp_median = median(lp_ms);
        std::printf("a label through a raw print queue until its bytes are at the device, "
                    "median of %d, in turns\n",
                    runs);
        std::printf("  norvak label (LPT1):     %8.1f ms\n", norvak_median);
        if (lp_program.empty())
            std::printf("  lp -o raw:                      -  (lp is not installed: "
                        "scripts/deps.sh bench installs it, Debian package cups-client)\n");
        else if (lp_median < 0)
            std::printf("  lp -o raw:               could not measure\n");
        else
            std::printf("  lp -o raw:               %8.1f ms  (norvak %.2fx)\n", lp_median,
                        norvak_median / lp_median);
        status = norvak_median >= 0 ? 0 : 1;
    }
    fs::remove_all(dir);
    return status;
}
