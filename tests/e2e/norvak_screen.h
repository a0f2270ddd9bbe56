#pragma once
// Fixture for scenarios on the real program: a run folder of its own (with
// help/ and data/) and a real terminal. A failing scenario prints the screen.
//
//   TEST_F(NorvakScreen, EditOpens) {
//       write_file("data/default.dat", "...");
//       ASSERT_TRUE(start_at_main_menu());
//       key("Enter");
//       EXPECT_TRUE(shows({text_at(1, 30, "..."), attr_at(3, 5, 10, 0x70)}));
//       key("Esc");
//       EXPECT_TRUE(shows({text_at(24, 21, "[F1] Help  [F2] Topic Help  [ESC] Quit")}));
//   }
#include "tests/e2e/terminal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>

// The key-help rows of the form and of the main menu.
inline const std::string FORM_HELP =
    "[F1] General Help  [F2] Help   [F3] Load  [F4] Save  [F5] Read  [F6] Write";
inline const std::string MENU_HELP = "[F1] Help  [F2] Topic Help  [ESC] Quit";

class NorvakScreen : public ::testing::Test, public Terminal {
  protected:
    std::filesystem::path dir;
    std::string program = NORVAK_PROGRAM; // what start() runs

    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "norvak-e2e-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        std::filesystem::create_directory(dir / "help");
        std::filesystem::create_directory(dir / "data");
        // A run folder as the operator has it after a first save, so that
        // start-up loads both records without a tone.
        write_file("setup.dat", "begin setup\r\n\tsecurity_code=58316\r\n\tio_port=COM1\r\n"
                                "\tmonitor_type=MONO\r\n\tprint_labels=NO\r\n"
                                "\tprinter[0]=STANDARD LPT1 1200\r\nend setup;\r\n");
        write_file("data/default.dat", "begin edit\r\n\tsecurity_code=58316\r\nend edit;\r\n");
    }
    void TearDown() override {
        if (HasFailure()) std::cerr << dump();
        stop();
        EXPECT_EQ(errors(), "");
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    // A file of the run folder, such as "help/0.hlp" or "data/default.dat".
    void write_file(const std::string &name, const std::string &bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    // What a file of the run folder holds; empty when it is not there.
    std::string read_file(const std::string &name) const {
        std::ifstream in(dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    bool start(int cols = 80, int rows = 24, const std::vector<std::string> &env = {}) {
        return Terminal::start({program}, dir.string(), env, cols, rows);
    }
    // From now on start() runs a copy of the program in a folder of the run
    // folder with nothing beside it: no help texts but the run folder's own.
    void run_program_alone() {
        std::filesystem::create_directory(dir / "alone");
        std::filesystem::copy_file(NORVAK_PROGRAM, dir / "alone" / "norvak");
        program = (dir / "alone" / "norvak").string();
    }
    // Started, splash shown and taken away by a key: the main menu with
    // "Edit" highlighted.
    bool start_at_main_menu() {
        if (!start() || !wait_text(24, 30, "Any Key to continue.")) return false;
        key("Space");
        return shows({text_at(24, 21, MENU_HELP), attr_at(2, 4, 4, 0x70),
                      text_at(8, 27, std::string(27, ' '))});
    }
    // Started with env, the splash taken away and Edit chosen: the form on
    // `default`.
    bool start_at_form(const std::vector<std::string> &env) {
        if (!start(80, 24, env) || !wait_text(24, 30, "Any Key to continue.")) return false;
        key("Space");
        if (!shows({text_at(24, 21, MENU_HELP)})) return false;
        key("Enter");
        return shows({text_at(4, 32, "Edit - {default}"), text_at(24, 3, FORM_HELP)});
    }

  public:
    // One thing the screen should show: `seen` reads it off the screen.
    struct LOOK {
        std::string where, want;
        std::function<std::string()> seen;
    };
    using LOOKS = std::vector<LOOK>;

  protected:
    // Text (code page 437) at row, col.
    LOOK text_at(int row, int col, const std::string &want) const {
        return {"text at " + place(row, col), printable(want),
                [=, this] { return printable(text(row, col, int(want.size()))); }};
    }
    // Attribute a on every cell of length columns from row, col.
    LOOK attr_at(int row, int col, int length, int a) const {
        return {"attribute of " + place(row, col) + "+" + std::to_string(length), hex(a),
                [=, this] {
                    std::string cells = hex(attr(row, col));
                    for (int c = col + 1; c < col + length; ++c)
                        if (attr(row, c) != attr(row, col)) {
                            for (c = col + 1, cells += " (each:"; c < col + length; ++c)
                                cells += " " + hex(attr(row, c));
                            return cells + ")";
                        }
                    return cells;
                }};
    }
    // The key-help row, row 24, telling what went through and the time of
    // day, HH:MM:SS: centred, white on black, with nothing else on the row.
    // Any digit of the time will do.
    LOOK done_row(const std::string &what) const {
        std::string want = what + " 99:99:99";
        int col = 40 - int(want.size()) / 2;
        std::string row = std::string(col - 1, ' ') + want;
        row += std::string(80 - row.size(), ' ');
        return {"row 24", printable(row) + " in 0x0F", [=, this] {
                    std::string seen = text(24, 1, 80);
                    for (char &c : seen)
                        if (c >= '0' && c <= '9') c = '9';
                    bool white = true;
                    for (int c = col; c < col + int(want.size()); ++c)
                        white = white && attr(24, c) == 0x0F;
                    return printable(seen) + (white ? " in 0x0F" : " not all in 0x0F");
                }};
    }
    // Waits until the screen shows all of looks; if it does not in time, says
    // which it does not show and what stands there instead.
    ::testing::AssertionResult shows(const LOOKS &looks, int ms = default_wait_ms) {
        if (wait_until(
                [&] {
                    for (const LOOK &l : looks)
                        if (l.seen() != l.want) return false;
                    return true;
                },
                ms))
            return ::testing::AssertionSuccess();
        ::testing::AssertionResult fault = ::testing::AssertionFailure();
        for (const LOOK &l : looks)
            if (l.seen() != l.want)
                fault << "\n  " << l.where << ": want " << l.want << ", screen has " << l.seen();
        return fault;
    }
    static std::string hex(int a) {
        char buf[16];
        std::snprintf(buf, sizeof buf, a < 0 ? "%d" : "0x%02X", a);
        return buf;
    }
    static std::string place(int row, int col) {
        return "row " + std::to_string(row) + " col " + std::to_string(col);
    }
    static std::string printable(const std::string &s) {
        std::string out = "\"";
        for (unsigned char c : s) {
            char buf[8];
            std::snprintf(buf, sizeof buf, c < 32 || c > 126 ? "\\x%02X" : "%c", c);
            out += buf;
        }
        return out + "\"";
    }

    // Every cell's character and attribute, to compare whole screens.
    std::string screen_shot() const {
        std::string s;
        for (int r = 1; r <= rows(); ++r)
            for (int c = 1; c <= cols(); ++c)
                s += text(r, c, 1) + char(attr(r, c));
        return s;
    }
};
