#pragma once
// The editor form on the headless platform, in a fresh run folder, with every
// COM port on the built-in programmer and the manual clock. A test plays a
// list of steps: each step's keys go in, and its check runs when the program
// next waits for a key, so it sees the screen the user would see. When the
// steps run out, Esc follows until the form has closed.
#include "image/vem.h"
#include "pager/edit.h"
#include "pc/machine.h"
#include "records/pager_info.h"
#include "records/printer_info.h"
#include "register/register.h"
#include "setup/setup.h"
#include "sim/line.h"
#include "term/headless.h"
#include "tests/support/default_record.h"
#include "tests/support/temp_folder.h"
#include "ui/edit.h"
#include "ui/utils.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

// Where a field stands on the screen.
struct PLACE {
    int row, col, width;
};

inline PLACE place_of(int field) {
    static const PLACE FIRST[10] = {{5, 24, 5}, {5, 54, 8}, {7, 12, 12}, {7, 36, 12}, {7, 60, 12},
                                    {9, 12, 8}, {9, 25, 8}, {9, 38, 8},  {9, 51, 8},  {9, 64, 8}};
    static const PLACE CAPCODE_ROW[6] = {{0, 21, 7}, {0, 36, 1}, {0, 45, 3},
                                         {0, 53, 3}, {0, 61, 3}, {0, 69, 3}};
    static const PLACE LAST[7] = {{18, 24, 3}, {18, 61, 3}, {19, 24, 4}, {19, 61, 6},
                                  {20, 24, 8}, {20, 61, 2}, {21, 24, 1}};
    if (field < 10) return FIRST[field];
    if (field < 46) {
        PLACE p = CAPCODE_ROW[(field - 10) % 6];
        p.row = 11 + (field - 10) / 6;
        return p;
    }
    return LAST[field - 46];
}

// The frame cell of capcode i.
inline std::string frame_cell(int i) {
    return screen_text(11 + i, 30, 1);
}

struct STEP {
    std::string keys;
    std::function<void()> check;
};

inline std::string repeat(const std::string &keys, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += keys;
    return out;
}

// Keys that move the highlight from field 0 to field f.
inline std::string to_field(int f) {
    return repeat(pc::RIGHT, f);
}

class Form : public TempFolder {
  protected:
    void SetUp() override {
        TempFolder::SetUp();
        // The register of this run folder, data/register.db, opened afresh.
        register_close();
        unsetenv("NORVAK_REGISTER");
        machine_reset();
        sim_reset();
        for (int n = 1; n <= 4; ++n)
            setenv(("NORVAK_COM" + std::to_string(n)).c_str(), "sim", 1);
        std::memset(&pager_info, 0, sizeof pager_info);
        std::memset(data, 0, sizeof data);
        read_printer();
        std::strcpy(file_name, "default");
        read_pager(file_name);
        headless_clear_tones();
    }
    void TearDown() override {
        headless_on_idle_key(nullptr);
        sim_reset();
        register_close();
        TempFolder::TearDown();
    }

    // Runs the form through the steps; returns when it has closed. A step
    // without keys runs its check at the same wait as the step before it.
    void play(std::vector<STEP> steps) {
        std::size_t next = 0;
        if (!steps.empty()) headless_keys(steps[0].keys);
        headless_on_idle_key([&] {
            while (next < steps.size()) {
                if (steps[next].check) steps[next].check();
                if (++next < steps.size() && !steps[next].keys.empty()) {
                    headless_keys(steps[next].keys);
                    return;
                }
            }
        });
        edit_pager();
        headless_on_idle_key(nullptr);
        EXPECT_EQ(next, steps.size()) << "the form closed before every step was played";
    }

    // A record file, data/NAME.dat, as the operator left it.
    void put_record(const std::string &name, const std::string &lines) {
        put("data/" + name + ".dat", dos("begin edit\n" + lines + "end edit;\n"));
    }
    // Loads data/NAME.dat as the current record, quietly.
    void load_record(const std::string &name) {
        std::strcpy(file_name, name.c_str());
        read_pager(file_name);
        headless_clear_tones();
    }

    static std::string field(int f) {
        PLACE p = place_of(f);
        return screen_text(p.row, p.col, p.width);
    }
    static std::string field_text(int f) { return EDIT_FORM_LINES[f].text; }
    // The field drawn highlighted, or -1. An empty field shows no
    // highlight, only the block cursor where it starts.
    static int highlighted() {
        int found = -1;
        const SCREEN_STATE &s = screen_state();
        for (int f = 0; f < 53; ++f) {
            PLACE p = place_of(f);
            bool empty_here =
                s.cursor_shape == SOLIDCURSOR && s.cursor_row == p.row && s.cursor_col == p.col;
            if (screen_attr(p.row, p.col) == 0x70 || empty_here) found = found < 0 ? f : -2;
        }
        return found;
    }
    static std::string title() { return screen_text(4, 8, 66); }
    // The kept copy that the message window names on its second line, as a
    // path of the run folder: data/reads/NAME.
    static std::string kept_copy_shown() {
        std::string name = screen_text(7, 18, 35);
        return "data/reads/" + name.substr(0, name.find(' '));
    }
    static std::string dat(const std::string &name) { return get("data/" + name + ".dat"); }
    static std::string old(const std::string &name) { return get("data/" + name + ".old"); }

    PROGRAMMER &pager(int com = 0) { return sim_programmer(com); }
};
