// Runs the program in a real terminal and prints what it costs: CPU while it
// waits at the main menu, bytes sent for the first draw and for one highlight
// move, time to the first complete frame, how soon a lone Esc ends the
// program, peak memory; and, beside `dialog` and `whiptail` run on the same
// pseudo-terminal (a menu of four items, an input box), the bytes and CPU of
// a highlight move, the bytes of a digit typed into a field, with how many of
// those bytes are the attribute reset that closes each of curses' frames, the
// bytes and time of the first frame, the resident memory at the menu and the
// bytes of a storm of resizes. Judges none of the figures; exits 1 when it
// could not measure the program's. Usage:
//   terminal_bench [idle seconds, default 10 | --quick, one second idle, one
//                   round and short waits for the suite's smoke test, whose
//                   figures are not worth reading]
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
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// How long output must pause to count as finished: shorter for a smoke run.
int quiet_ms = 200;

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// CPU time of a running process: user + system from /proc/PID/stat (clock
// ticks) and the scheduler's nanosecond count from /proc/PID/schedstat.
struct CPU {
    double stat_seconds = 0, sched_seconds = 0;
    long switches = 0; // voluntary context switches: how often it woke
};

CPU cpu_of(int pid) {
    CPU c;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // Fields after the command name, which ends at the last ')'.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::vector<std::string> f;
    for (std::string w; rest >> w;)
        f.push_back(w);
    if (f.size() > 12)
        c.stat_seconds = double(std::stol(f[11]) + std::stol(f[12])) / double(sysconf(_SC_CLK_TCK));
    std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
    long long ns = 0;
    if (sched >> ns) c.sched_seconds = double(ns) / 1e9;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    while (std::getline(status, line))
        if (line.starts_with("voluntary_ctxt_switches:")) c.switches = std::stol(line.substr(24));
    return c;
}

// Output that trails a condition: whatever still comes within the quiet time.
void settle(Terminal &t) {
    while (t.pump(quiet_ms)) {
    }
}

// Output that follows a key: whatever comes until a quiet spell of quiet_ms.
void answer(Terminal &t, int quiet_ms) {
    if (!t.pump(2000)) return;
    while (t.pump(quiet_ms)) {
    }
}

// What curses sends at the end of every update on this terminal
// (xterm-256color): the colours and then the attributes back to normal.
const std::string CLOSING_RESET = "\x1b[39;49m\x1b(B\x1b[m";

// The closing reset's bytes in what a key made a program send.
size_t closing_reset(const std::string &sent) {
    return sent.ends_with(CLOSING_RESET) ? CLOSING_RESET.size() : 0;
}

int fail(Terminal &t, const char *what) {
    std::printf("could not measure: %s\n%s", what, t.dump().c_str());
    return 1;
}

// A program's first frame: how long from the start until it was complete,
// and the bytes sent by the end of the output that trails it.
struct FIRST_FRAME {
    double ms = 0;
    size_t bytes = 0;
};

// What one menu program costs in the same terminal, measured the same way.
struct MENU_COST {
    bool measured = false;
    FIRST_FRAME first_frame;
    long menu_rss_kb = 0; // resident at the menu (VmRSS)
    double bytes_per_move = 0;
    double reset_per_move = 0;  // of those, the attribute reset that closes a frame
    double cpu_us_per_move = 0; // scheduler time of the program
    size_t storm_bytes = 0;
    int storm_steps = 0;
};

// Starts a program, waits for its first frame to be complete (ready() tells)
// and for what follows it, then sends the keys, each once the answer to the
// one before has come.
bool start_at(Terminal &t, const std::vector<std::string> &argv, const std::string &dir,
              const std::function<bool(const Terminal &)> &ready,
              const std::vector<const char *> &keys, FIRST_FRAME *first) {
    auto started = Clock::now();
    if (!t.start(argv, dir) || !t.wait_until([&] { return ready(t); })) return false;
    first->ms = seconds_since(started) * 1000;
    settle(t);
    first->bytes = t.bytes_received();
    for (const char *k : keys) {
        t.key(k);
        answer(t, quiet_ms);
    }
    return true;
}

// Starts a menu program, takes its first frame, gets to the menu with the
// keys of `to_menu`, then moves the highlight with the keys of `moves` over
// and over, then drags the window through a storm of sizes. ready() tells
// that the first frame is complete.
MENU_COST measure_menu(const std::vector<std::string> &argv, const std::string &dir,
                       const std::function<bool(const Terminal &)> &ready,
                       const std::vector<const char *> &to_menu,
                       const std::vector<const char *> &moves, int rounds) {
    MENU_COST cost;
    Terminal t;
    if (!start_at(t, argv, dir, ready, to_menu, &cost.first_frame)) return cost;
    cost.menu_rss_kb = status_kb(t.pid(), "VmRSS");

    size_t before = t.bytes_received();
    CPU from = cpu_of(t.pid());
    int count = 0;
    size_t resets = 0;
    for (int r = 0; r < rounds; ++r)
        for (const char *k : moves) {
            size_t at = t.bytes_received();
            t.key(k);
            answer(t, 30);
            resets += closing_reset(t.output().substr(at));
            ++count;
        }
    CPU to = cpu_of(t.pid());
    cost.bytes_per_move = double(t.bytes_received() - before) / count;
    cost.reset_per_move = double(resets) / count;
    cost.cpu_us_per_move = (to.sched_seconds - from.sched_seconds) * 1e6 / count;

    // A window dragged from 80x24 out to 120x44 and back to 100x30, a step
    // every 10 ms.
    before = t.bytes_received();
    for (int step = 0; step <= 40; ++step) {
        int grow = step <= 20 ? step : 40 - step;
        t.resize(80 + 2 * grow, 24 + grow);
        t.pump(10);
        ++cost.storm_steps;
    }
    t.resize(100, 30);
    ++cost.storm_steps;
    // dialog waits half a second after a resize before it draws.
    answer(t, 5 * quiet_ms);
    cost.storm_bytes = t.bytes_received() - before;
    cost.measured = true;
    t.stop();
    return cost;
}

// What one digit typed into a field costs a program in the same terminal.
struct TYPING_COST {
    bool measured = false;
    double bytes_per_digit = 0;
    double reset_per_digit = 0;
};

// Starts a program, gets to its field with the keys of `to_field`, then
// types the digits of `digits` over and over, each round followed by the
// keys of `between` (not counted) that make the field ready for the next.
TYPING_COST measure_typing(const std::vector<std::string> &argv, const std::string &dir,
                           const std::function<bool(const Terminal &)> &ready,
                           const std::vector<const char *> &to_field, const std::string &digits,
                           const std::vector<const char *> &between, int rounds) {
    TYPING_COST cost;
    Terminal t;
    FIRST_FRAME first_frame;
    if (!start_at(t, argv, dir, ready, to_field, &first_frame)) return cost;
    size_t bytes = 0, resets = 0;
    int count = 0;
    for (int r = 0; r < rounds; ++r) {
        for (char d : digits) {
            size_t at = t.bytes_received();
            t.keys(std::string(1, d));
            answer(t, 30);
            bytes += t.bytes_received() - at;
            resets += closing_reset(t.output().substr(at));
            ++count;
        }
        for (const char *k : between) {
            t.key(k);
            answer(t, 30);
        }
    }
    cost.bytes_per_digit = double(bytes) / count;
    cost.reset_per_digit = double(resets) / count;
    cost.measured = count > 0 && bytes > 0;
    t.stop();
    return cost;
}

// One program's figures beside the others'.
struct PEER {
    const char *name;
    MENU_COST menu;
    TYPING_COST typing;
};

// A row of the comparison: a figure of each program's menu or typing.
struct ROW {
    const char *what, *format;
    bool typing;
    double (*figure)(const PEER &);
};

void print_comparison(const std::vector<PEER> &peers) {
    std::printf("\nbeside dialog and whiptail (a menu of four items, an input box), same "
                "pseudo-terminal (80x24, xterm-256color)\n");
    std::printf("%-40s", "");
    for (const PEER &p : peers)
        std::printf("%11s", p.name);
    std::printf("\n");
    char storm[64];
    std::snprintf(storm, sizeof storm, "resize storm bytes (%d sizes)",
                  peers.front().menu.storm_steps);
    const ROW rows[] = {
        {"bytes per highlight move", "%11.1f", false,
         [](const PEER &p) { return p.menu.bytes_per_move; }},
        {"  of them the reset closing the frame", "%11.1f", false,
         [](const PEER &p) { return p.menu.reset_per_move; }},
        {"bytes per digit typed into a field", "%11.1f", true,
         [](const PEER &p) { return p.typing.bytes_per_digit; }},
        {"  of them the reset closing the frame", "%11.1f", true,
         [](const PEER &p) { return p.typing.reset_per_digit; }},
        {"CPU per highlight move (us)", "%11.1f", false,
         [](const PEER &p) { return p.menu.cpu_us_per_move; }},
        {"first frame bytes", "%11.0f", false,
         [](const PEER &p) { return double(p.menu.first_frame.bytes); }},
        {"time to first frame (ms, one run)", "%11.1f", false,
         [](const PEER &p) { return p.menu.first_frame.ms; }},
        {"resident at the menu (VmRSS, kB)", "%11.0f", false,
         [](const PEER &p) { return double(p.menu.menu_rss_kb); }},
        {storm, "%11.0f", false, [](const PEER &p) { return double(p.menu.storm_bytes); }},
    };
    for (const ROW &row : rows) {
        std::printf("%-40s", row.what);
        for (const PEER &p : peers)
            if (row.typing ? p.typing.measured : p.menu.measured)
                std::printf(row.format, row.figure(p));
            else
                std::printf("%11s", "-");
        std::printf("\n");
    }
    for (const PEER &p : peers)
        if (!p.menu.measured)
            std::printf("%s is not installed: scripts/bench.sh installs it (Debian package %s)\n",
                        p.name, p.name);
}

} // namespace

int main(int argc, char **argv) {
    bool quick = argc > 1 && std::string(argv[1]) == "--quick";
    int idle_seconds = quick ? 1 : argc > 1 ? std::atoi(argv[1]) : 10;
    if (quick) quiet_ms = 20;
    std::string tmpl = (std::filesystem::temp_directory_path() / "norvak-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return 1;
    std::filesystem::path dir = tmpl;
    std::filesystem::create_directory(dir / "help");
    std::filesystem::create_directory(dir / "data");

    Terminal t;
    auto started = Clock::now();
    if (!t.start({NORVAK_PROGRAM}, dir.string())) return fail(t, "start");
    if (!t.wait_until([&] { return norvak_first_frame(t); })) return fail(t, "first frame");
    double frame_ms = seconds_since(started) * 1000;
    size_t frame_bytes = t.bytes_received();
    settle(t);
    size_t draw_bytes = t.bytes_received();

    t.key("Space");
    if (!t.wait_attr(2, 4, 0x70)) return fail(t, "main menu");
    settle(t);

    // Highlight moves round the three items, both ways.
    const int cols[3] = {4, 11, 71};
    size_t least = SIZE_MAX, most = 0, total = 0;
    int moves = 0, at = 0;
    double slowest_ms = 0;
    for (const char *k : {"Right", "Right", "Right", "Left", "Left", "Left"}) {
        int next = k[0] == 'R' ? (at + 1) % 3 : (at + 2) % 3;
        size_t before = t.bytes_received();
        auto pressed = Clock::now();
        t.key(k);
        if (!t.wait_until(
                [&] { return t.attr(2, cols[next]) == 0x70 && t.attr(2, cols[at]) == 0x0F; }))
            return fail(t, "highlight move");
        slowest_ms = std::max(slowest_ms, seconds_since(pressed) * 1000);
        settle(t);
        size_t sent = t.bytes_received() - before;
        least = std::min(least, sent);
        most = std::max(most, sent);
        total += sent;
        ++moves;
        at = next;
    }

    // Waiting for a key at the main menu.
    CPU idle_from = cpu_of(t.pid());
    size_t idle_bytes = t.bytes_received();
    auto idle_start = Clock::now();
    for (double left = idle_seconds; left > 0; left = idle_seconds - seconds_since(idle_start))
        t.pump(int(left * 1000) + 1);
    double idle_wall = seconds_since(idle_start);
    CPU idle_to = cpu_of(t.pid());
    idle_bytes = t.bytes_received() - idle_bytes;
    long hwm_kb = status_kb(t.pid(), "VmHWM");
    long rss_kb = status_kb(t.pid(), "VmRSS");

    // A lone Esc must not wait long to be told from the start of a key sequence.
    auto escaped = Clock::now();
    t.key("Esc");
    int status = t.exit_status();
    double esc_ms = seconds_since(escaped) * 1000;

    std::printf("time to first complete frame     %8.1f ms\n", frame_ms);
    std::printf("bytes for the first full draw    %8zu (%zu when the frame was complete)\n",
                draw_bytes, frame_bytes);
    std::printf("bytes per highlight move         %8.1f (least %zu, most %zu, %d moves)\n",
                double(total) / moves, least, most, moves);
    std::printf("  slowest, key to screen         %8.1f ms\n", slowest_ms);
    std::printf("Esc at the main menu to exit     %8.1f ms\n", esc_ms);
    std::printf("idle at the main menu            %8.1f s\n", idle_wall);
    std::printf("  CPU, user+system (/proc stat)  %8.3f s = %.4f %% of a core\n",
                idle_to.stat_seconds - idle_from.stat_seconds,
                100 * (idle_to.stat_seconds - idle_from.stat_seconds) / idle_wall);
    std::printf("  CPU, scheduler (schedstat)     %8.6f s = %.4f %% of a core\n",
                idle_to.sched_seconds - idle_from.sched_seconds,
                100 * (idle_to.sched_seconds - idle_from.sched_seconds) / idle_wall);
    std::printf("  wake-ups                       %8.1f per second\n",
                double(idle_to.switches - idle_from.switches) / idle_wall);
    std::printf("  bytes sent                     %8zu\n", idle_bytes);
    std::printf("peak memory (VmHWM)              %8ld kB (VmRSS %ld kB)\n", hwm_kb, rss_kb);
    std::printf("whole run: CPU %.3f s, max RSS %ld kB, exit status %d\n", t.child_cpu_seconds(),
                t.child_max_rss_kb(), status);

    // The costs beside dialog's and whiptail's, each over the same keys and
    // sizes. A digit goes into the form's first capcode, whose digits enter
    // from the right (Insert sets it back between rounds), and into their
    // input boxes (Backspaces empty it between rounds).
    const int rounds = quick ? 1 : 40, typing_rounds = quick ? 1 : 10;
    const std::vector<const char *> menu_moves = {"Right", "Right", "Right",
                                                  "Left",  "Left",  "Left"};
    const std::vector<const char *> list_moves = {"Down", "Down", "Down", "Up", "Up", "Up"};
    const std::vector<const char *> backspaces(6, "Backspace");
    std::vector<PEER> peers;
    PEER norvak{"norvak", {}, {}};
    norvak.menu = measure_menu({NORVAK_PROGRAM}, dir.string(), norvak_first_frame, {"Space"},
                               menu_moves, rounds);
    norvak.typing = measure_typing({NORVAK_PROGRAM}, dir.string(), norvak_first_frame,
                                   {"Space", "Enter", "Down", "Down", "Down"}, "123456", {"Insert"},
                                   typing_rounds);
    peers.push_back(norvak);
    for (const char *name : {"dialog", "whiptail"}) {
        PEER peer{name, {}, {}};
        PEER_MENU menu = peer_menu(name);
        if (!menu.argv.empty()) {
            peer.menu = measure_menu(menu.argv, dir.string(), menu.ready, {}, list_moves, rounds);
            peer.typing = measure_typing(
                {menu.argv.front(), "--inputbox", "Capcode", "8", "40"}, dir.string(),
                [](const Terminal &t) { return row_shows(t, "Capcode"); }, {}, "123456", backspaces,
                typing_rounds);
        }
        peers.push_back(peer);
    }
    print_comparison(peers);

    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return norvak.menu.measured && norvak.typing.measured ? 0 : 1;
}
