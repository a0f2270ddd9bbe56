#pragma once
// What the benchmarks share: their command line; the program and the menu
// programs it is measured against in a terminal, how each is started and how
// its first frame is known to be complete, how long a program takes without
// a terminal; the median of a benchmark's runs and what a process holds in
// memory.
#include "tests/e2e/terminal.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

// The command line of a benchmark that measures the program: a count (its
// runs or rounds), --quick for the suite's smoke test (one of each, short
// waits), --program PATH to measure another build of norvak beside this one.
struct BENCH_OPTIONS {
    bool quick = false;
    int count;
    std::string program;
};

inline BENCH_OPTIONS bench_options(int argc, char **argv, int count, const char *program) {
    BENCH_OPTIONS o{false, count, program};
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--quick")
            o.quick = true;
        else if (arg == "--program" && i + 1 < argc)
            o.program =
                std::filesystem::absolute(argv[++i]).string(); // run from a folder of its own
        else
            o.count = std::max(1, std::atoi(argv[i]));
    }
    if (o.quick) o.count = 1;
    return o;
}

// The median, or -1 when any run failed (-1) or there was none.
inline double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times.empty() || times.front() < 0 ? -1 : times[times.size() / 2];
}

// A figure of /proc/PID/status in kB (VmHWM, VmRSS), -1 when it has none.
inline long status_kb(int pid, const std::string &key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(key + ":")) return std::stol(line.substr(key.size() + 1));
    return -1;
}

// Milliseconds since started.
inline double ms_since(std::chrono::steady_clock::time_point started) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
        .count();
}

// Milliseconds until a program run without a terminal (in dir, with env
// added to its environment) ends, -1 when it fails or prints nothing.
inline double run_ms(const std::vector<std::string> &argv, const std::filesystem::path &dir,
                     const std::vector<std::string> &env = {}) {
    auto started = std::chrono::steady_clock::now();
    PLAIN_RUN run = run_without_terminal(argv, dir.string(), env);
    double ms = ms_since(started);
    return run.status == 0 && !run.out.empty() ? ms : -1;
}

// A menu program's start: milliseconds to its first complete frame, and
// what it holds resident once at its menu (after the keys of to_menu and
// the output that follows them).
struct MENU_START {
    std::vector<double> frame_ms;
    std::vector<double> rss_kb;
};

inline void start_menu(const std::vector<std::string> &argv, const std::filesystem::path &dir,
                       const std::function<bool(const Terminal &)> &ready,
                       const std::vector<const char *> &to_menu, MENU_START &start) {
    Terminal t;
    auto started = std::chrono::steady_clock::now();
    if (!t.start(argv, dir.string()) || !t.wait_until([&] { return ready(t); })) {
        start.frame_ms.push_back(-1);
        start.rss_kb.push_back(-1);
        return;
    }
    start.frame_ms.push_back(ms_since(started));
    for (const char *k : to_menu)
        t.key(k);
    while (t.pump(100)) {
    }
    start.rss_kb.push_back(double(status_kb(t.pid(), "VmRSS")));
    t.stop();
}

// The splash over the main menu, drawn to its last cells.
inline bool norvak_first_frame(const Terminal &t) {
    return t.text(24, 30, 20) == "Any Key to continue." &&
           t.text(1, 17, 46) == "Norvak Programming Software (V1.4) Oct 05 1994" &&
           t.text(8, 27, 27) == "Norvak Programming Software" && t.text(12, 59, 1) == "\xD9" &&
           t.text(23, 80, 1) == "\xD9" && t.attr(10, 30) == 0x0C;
}

// A menu program to measure against: `dialog --menu` or `whiptail --menu`
// with four items like the main menu's, moved through with Down and Up.
struct PEER_MENU {
    std::string name;
    std::vector<std::string> argv;
    std::function<bool(const Terminal &)> ready; // its first frame is complete
};

// Whether a row of the screen holds one, and other too when it is given.
inline bool row_shows(const Terminal &t, const char *one, const char *other = "") {
    for (int r = 1; r <= t.rows(); ++r) {
        std::string row = t.row_text(r);
        if (row.find(one) != std::string::npos && row.find(other) != std::string::npos) return true;
    }
    return false;
}

// name's menu of the four items, when name is installed; argv empty when not.
inline PEER_MENU peer_menu(const char *name) {
    PEER_MENU peer{name, {}, nullptr};
    std::string program = program_on_path(name);
    if (program.empty()) return peer;
    peer.argv = {program, "--menu", "Norvak Programming Software",
                 "14",    "50",     "4",
                 "1",     "Edit",   "2",
                 "Setup", "3",      "Help",
                 "4",     "Quit"};
    // The last item and the buttons under the list.
    peer.ready = [](const Terminal &t) {
        return row_shows(t, "4", "Quit") && row_shows(t, "<Cancel>");
    };
    return peer;
}
