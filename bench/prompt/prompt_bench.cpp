// Runs the program in a real terminal on a data folder of 1,000, 10,000 and
// 100,000 records and prints what the F3 file-name prompt costs: the time
// from F3 to the prompt with its list, and from a key to the name and the
// list redrawn, for letters and Backspace and for Tab. Judges none of the
// figures; exits 1 when it could not measure them. Usage:
//   prompt_bench [rounds, default 5 | --quick, 1,000 records, one round with
//                 short waits for the suite's smoke test, whose figures are
//                 not worth reading] [--program PATH, another build of norvak]
#include "bench/bench_parts.h"
#include "tests/e2e/terminal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int quiet_ms = 200;
void settle(Terminal &t) {
    while (t.pump(quiet_ms)) {
    }
}

struct TIMES {
    std::vector<double> ms;
    void add(double m) { ms.push_back(m); }
    double mean() const {
        double sum = 0;
        for (double m : ms)
            sum += m;
        return ms.empty() ? 0 : sum / double(ms.size());
    }
    double slowest() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

// One key, until done() holds; its time in milliseconds, or -1.
double measure(Terminal &t, const char *key, const std::function<bool()> &done) {
    settle(t);
    auto pressed = Clock::now();
    if (std::string(key).size() == 1)
        t.keys(key);
    else
        t.key(key);
    if (!t.wait_until(done, 60000)) return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - pressed).count();
}

// A data folder of count records rec000 ... with the same number of digits
// each, beside default; empty files, for the prompt lists names only.
fs::path make_folder(int count, int digits) {
    std::string tmpl = (fs::temp_directory_path() / "norvak-prompt-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return {};
    fs::path dir = tmpl;
    fs::create_directory(dir / "help");
    fs::create_directory(dir / "data");
    std::ofstream(dir / "setup.dat", std::ios::binary)
        << "begin setup\r\n\tsecurity_code=58316\r\nend setup;\r\n";
    std::ofstream(dir / "data/default.dat", std::ios::binary)
        << "begin edit\r\n\tsecurity_code=58316\r\nend edit;\r\n";
    for (int i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "%s/data/rec%0*d.dat", dir.c_str(), digits, i);
        int fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) return {};
        close(fd);
    }
    return dir;
}

struct FIGURES {
    int records = 0;
    bool measured = false;
    double opens_ms = 0;
    TIMES typed, tab;
};

// F3 on the form, then rounds of Tab, two digits and four Backspaces from "r".
FIGURES measure_prompt(const std::string &program, int count, int rounds) {
    FIGURES f;
    f.records = count;
    int digits = int(std::to_string(count - 1).size());
    fs::path dir = make_folder(count, digits);
    if (dir.empty()) return f;
    Terminal t;
    auto run = [&]() -> bool {
        if (!t.start({program}, dir.string())) return false;
        if (!t.wait_text(24, 30, "Any Key to continue.")) return false;
        t.key("Space");
        if (!t.wait_attr(2, 4, 0x70)) return false;
        t.key("Enter");
        if (!t.wait_text(4, 32, "Edit - {default}")) return false;
        // The field and the first name of the list as they should show.
        auto shows = [&](const std::string &typed) {
            std::string first = "rec" + std::string(std::size_t(digits), '0');
            if (typed.size() > 3) first = typed + first.substr(typed.size());
            return [&t, typed, first] {
                return t.text(16, 18, int(typed.size()) + 1) == typed + " " &&
                       t.text(19, 18, int(first.size())) == first;
            };
        };
        f.opens_ms = measure(t, "F3", [&] {
            return t.text(15, 33, 15) == "Enter file name" && t.text(19, 18, 7) == "default";
        });
        if (f.opens_ms < 0) return false;
        if (measure(t, "r", shows("r")) < 0) return false;
        struct STEP {
            const char *key, *typed;
        };
        const STEP steps[] = {{"Tab", "rec"},        {"1", "rec1"},        {"2", "rec12"},
                              {"Backspace", "rec1"}, {"Backspace", "rec"}, {"Backspace", "re"},
                              {"Backspace", "r"}};
        for (int r = 0; r < rounds; ++r)
            for (const STEP &s : steps) {
                double ms = measure(t, s.key, shows(s.typed));
                if (ms < 0) return false;
                (std::string(s.key) == "Tab" ? f.tab : f.typed).add(ms);
            }
        t.key("Esc");
        if (!t.wait_text(4, 32, "Edit - {default}")) return false;
        t.key("Esc");
        t.key("Esc");
        return t.exit_status() == 0;
    };
    f.measured = run();
    if (!f.measured) std::printf("could not measure with %d records\n%s", count, t.dump().c_str());
    t.stop();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return f;
}

} // namespace

int main(int argc, char **argv) {
    BENCH_OPTIONS options = bench_options(argc, argv, 5, NORVAK_PROGRAM);
    bool quick = options.quick;
    int rounds = options.count;
    const std::string &program = options.program;
    if (quick) quiet_ms = 20;
    std::vector<int> counts =
        quick ? std::vector<int>{1000} : std::vector<int>{1000, 10000, 100000};
    std::vector<FIGURES> all;
    for (int count : counts)
        all.push_back(measure_prompt(program, count, rounds));

    std::printf("the F3 prompt in a real terminal, %s\n", program.c_str());
    std::printf("  records   F3 to the list   letter or Backspace (slowest)   Tab (slowest), ms\n");
    bool measured = true;
    for (const FIGURES &f : all) {
        measured = measured && f.measured;
        if (!f.measured) continue;
        std::printf("  %7d   %14.2f   %19.2f (%7.2f)   %5.2f (%7.2f)\n", f.records, f.opens_ms,
                    f.typed.mean(), f.typed.slowest(), f.tab.mean(), f.tab.slowest());
    }
    return measured ? 0 : 1;
}
