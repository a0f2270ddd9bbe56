// Runs the program in a real terminal and prints what the editor form costs
// on the wire: bytes sent and time from key to screen for a highlight move
// (against one on the main menu), for one digit typed into a capcode, and for
// the whole form drawn again after a save (F4, a name, Enter). Judges none of
// the figures; exits 1 when it could not measure them. Usage:
//   form_bench [rounds, default 5 | --quick, one round with short waits for
//               the suite's smoke test, whose figures are not worth reading]
#include "tests/e2e/terminal.h"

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

using Clock = std::chrono::steady_clock;

// Output that trails a condition: whatever still comes within the quiet time.
int quiet_ms = 200;
void settle(Terminal &t) {
    while (t.pump(quiet_ms)) {
    }
}

struct FIGURES {
    const char *what;
    std::vector<std::size_t> bytes;
    std::vector<double> ms;
    std::size_t cells = 0; // cells changed, over all keys
};

// Every cell's character and attribute.
std::vector<int> cells_of(const Terminal &t) {
    std::vector<int> out;
    for (int r = 1; r <= t.rows(); ++r)
        for (int c = 1; c <= t.cols(); ++c)
            out.push_back(int(t.cell(r, c).ch) * 256 + (t.attr(r, c) & 0xFF));
    return out;
}

// One key, until the screen shows what it should; its bytes and time.
bool measure(Terminal &t, FIGURES &f, const char *key, const std::function<bool()> &done) {
    settle(t);
    std::vector<int> shown = cells_of(t);
    std::size_t before = t.bytes_received();
    auto pressed = Clock::now();
    if (std::string(key).size() == 1)
        t.keys(key);
    else
        t.key(key);
    if (!t.wait_until(done)) return false;
    f.ms.push_back(std::chrono::duration<double>(Clock::now() - pressed).count() * 1000);
    settle(t);
    f.bytes.push_back(t.bytes_received() - before);
    std::vector<int> now = cells_of(t);
    for (std::size_t i = 0; i < now.size(); ++i)
        f.cells += now[i] != shown[i];
    return true;
}

void print(const FIGURES &f) {
    if (f.bytes.empty()) return;
    std::size_t total = 0;
    for (std::size_t b : f.bytes)
        total += b;
    double sum_ms = 0;
    for (double m : f.ms)
        sum_ms += m;
    double keys = double(f.bytes.size());
    std::printf("%s, %zu keys\n", f.what, f.bytes.size());
    std::printf("  bytes sent              %7.1f (least %zu, most %zu)\n", double(total) / keys,
                *std::min_element(f.bytes.begin(), f.bytes.end()),
                *std::max_element(f.bytes.begin(), f.bytes.end()));
    std::printf("  cells changed           %7.1f, so %.1f bytes beyond one a cell\n",
                double(f.cells) / keys, (double(total) - double(f.cells)) / keys);
    std::printf("  key to screen           %7.2f ms (slowest %.2f)\n", sum_ms / keys,
                *std::max_element(f.ms.begin(), f.ms.end()));
}

int fail(Terminal &t, const char *what) {
    std::printf("could not measure: %s\n%s", what, t.dump().c_str());
    return 1;
}

// Where a field of the form starts, and whether it is drawn highlighted.
struct PLACE {
    int row, col;
};
bool lit(const Terminal &t, PLACE p) {
    return t.attr(p.row, p.col) == 0x70;
}

} // namespace

int main(int argc, char **argv) {
    bool quick = argc > 1 && std::string(argv[1]) == "--quick";
    int rounds = quick ? 1 : argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    if (quick) quiet_ms = 20;
    std::string tmpl = (std::filesystem::temp_directory_path() / "norvak-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return 1;
    std::filesystem::path dir = tmpl;
    std::filesystem::create_directory(dir / "help");
    std::filesystem::create_directory(dir / "data");
    std::ofstream(dir / "setup.dat", std::ios::binary)
        << "begin setup\r\n\tsecurity_code=58316\r\nend setup;\r\n";
    std::ofstream(dir / "data/default.dat", std::ios::binary)
        << "begin edit\r\n\tsecurity_code=58316\r\n\tfrequency=151.1234\r\nend edit;\r\n";

    Terminal t;
    if (!t.start({NORVAK_PROGRAM}, dir.string())) return fail(t, "start");
    if (!t.wait_text(24, 30, "Any Key to continue.")) return fail(t, "splash");
    t.key("Space");
    if (!t.wait_until([&] { return t.attr(2, 4) == 0x70; })) return fail(t, "main menu");

    // The main menu: round its three items.
    FIGURES menu{"main menu, highlight move", {}, {}};
    const int cols[3] = {4, 11, 71};
    for (int r = 0, at = 0; r < rounds; ++r)
        for (int i = 0; i < 3; ++i) {
            int next = (at + 1) % 3;
            if (!measure(t, menu, "Right", [&] {
                    return t.attr(2, cols[next]) == 0x70 && t.attr(2, cols[at]) == 0x0F;
                }))
                return fail(t, "main menu move");
            at = next;
        }

    // The form: a tour of moves along and across its rows and back.
    t.key("Enter");
    if (!t.wait_text(4, 32, "Edit - {default}")) return fail(t, "form");
    const PLACE security{5, 24}, frequency{5, 54}, message_2{7, 36}, message_1{7, 12},
        user_1{9, 12}, capcode_1{11, 21}, on_1{11, 36}, capcode_2{12, 21};
    struct MOVE {
        const char *key;
        PLACE from, to;
    };
    const MOVE tour[] = {
        {"Right", security, frequency},  {"Down", frequency, message_1},
        {"Right", message_1, message_2}, {"Down", message_2, user_1},
        {"Down", user_1, capcode_1},     {"Right", capcode_1, on_1},
        {"Left", on_1, capcode_1},       {"Down", capcode_1, capcode_2},
        {"Up", capcode_2, capcode_1},    {"Up", capcode_1, user_1},
        {"Up", user_1, message_1},       {"Up", message_1, security},
    };
    if (!t.wait_until([&] { return lit(t, security); })) return fail(t, "form highlight");
    FIGURES form_moves{"form, highlight move", {}, {}};
    for (int r = 0; r < rounds; ++r)
        for (const MOVE &m : tour)
            if (!measure(t, form_moves, m.key, [&] { return lit(t, m.to) && !lit(t, m.from); }))
                return fail(t, "form move");

    // Digits into capcode 1, each entering from the right.
    for (const char *k : {"Down", "Down", "Down"})
        t.key(k);
    if (!t.wait_until([&] { return lit(t, capcode_1); })) return fail(t, "to capcode 1");
    FIGURES digits{"form, one digit into a capcode", {}, {}};
    for (int r = 0; r < rounds; ++r) {
        std::string shown = "0000000";
        for (char d : std::string("123456")) {
            shown = shown.substr(1) + d;
            std::string want = shown;
            if (!measure(t, digits, std::string(1, d).c_str(),
                         [&] { return t.text(11, 21, 7) == want; }))
                return fail(t, "digit");
        }
        t.key("Insert"); // back to 0000008 for the next round
    }

    // Saved under a new name: the form closes and opens again with its title.
    FIGURES prompt{"form, F4 opens the prompt", {}, {}};
    FIGURES redraw{"form, whole form after the save", {}, {}};
    for (int r = 0; r < rounds; ++r) {
        std::string name = "bench" + std::to_string(r);
        std::string title = "Edit - {" + name + "}";
        int col = 7 + 33 - int(title.size()) / 2;
        if (!measure(t, prompt, "F4", [&] { return t.text(15, 33, 15) == "Enter file name"; }))
            return fail(t, "prompt");
        t.keys(name);
        if (!t.wait_until([&] { return t.text(16, 18, int(name.size())) == name; }))
            return fail(t, "name typed");
        if (!measure(t, redraw, "Enter", [&] {
                return t.text(4, col, int(title.size())) == title &&
                       t.text(15, 33, 15) != "Enter file name" && lit(t, capcode_1);
            }))
            return fail(t, "redraw");
    }

    print(menu);
    print(form_moves);
    print(digits);
    print(prompt);
    print(redraw);

    t.key("Esc");
    t.key("Esc");
    t.exit_status();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return 0;
}
