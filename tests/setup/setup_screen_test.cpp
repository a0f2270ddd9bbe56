// The setup screen on the headless platform: driven by scripted keys, read
// back cell by cell, with setup.dat and setup.old in a temporary folder.
#include "link/vem_io.h"
#include "pager/edit.h"
#include "pc/machine.h"
#include "records/printer_info.h"
#include "setup/setup.h"
#include "sim/line.h"
#include "term/conio.h"
#include "tests/support/default_record.h"
#include "tests/support/temp_folder.h"
#include "ui/edit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string DEFAULT_LINES = DEFAULT_SETUP_LINES;
const std::string DEFAULT_SETUP = setup_file(DEFAULT_LINES);
const auto &FIELD_PLACES = SETUP_FIELD_PLACES;

// The screen while the setup screen waits for a key.
struct Shot {
    int selected = -1;              // the one highlighted field, -2 for more than one
    std::vector<std::string> shown; // every field's bracketed cells
    std::vector<unsigned> tones;    // since the previous shot
    SCREEN_STATE screen;
};

Shot shoot() {
    Shot shot;
    for (int f = 0; f < 15; ++f) {
        const SETUP_PLACE &p = FIELD_PLACES[f];
        shot.shown.push_back(screen_text(p.row, p.col, p.width));
        if (screen_attr(p.row, p.col) == 0x70) shot.selected = shot.selected == -1 ? f : -2;
    }
    for (const TONE &t : headless_tones())
        shot.tones.push_back(t.frequency);
    headless_clear_tones();
    shot.screen = screen_state();
    return shot;
}

// The characters of a shot's screen from row, column (1-based) on.
std::string row_text(const SCREEN_STATE &screen, int row, int col, int width) {
    std::string text;
    for (int c = col; c < col + width; ++c)
        text += char(screen.cells[row - 1][c - 1].ch);
    return text;
}

std::string keys_of(const std::vector<std::string> &keys) {
    std::string all;
    for (const auto &k : keys)
        all += k;
    return all;
}

// Right n times from the security code: field n.
std::vector<std::string> to_field(int n) {
    return std::vector<std::string>(n, pc::RIGHT);
}

class SetupScreen : public TempFolder {
  protected:
    void SetUp() override {
        TempFolder::SetUp();
        std::memset(&printer_info, 0, sizeof printer_info);
        DATA_STATUS = 0;
    }

    // One visit: shot 0 is the screen as it opens, shot i the screen after
    // key i; Esc leaves after the last key (unless a key already left).
    // before_esc runs once all keys are taken, before Esc.
    std::vector<Shot> visit(const std::vector<std::string> &keys,
                            std::function<void()> before_esc = nullptr) {
        std::vector<Shot> shots;
        std::size_t next = 0;
        headless_clear_tones();
        headless_on_idle_key([&] {
            shots.push_back(shoot());
            if (next < keys.size()) {
                headless_keys(keys[next++]);
            } else if (before_esc) {
                before_esc();
                before_esc = nullptr;
            }
        });
        edit_printer();
        headless_on_idle_key(nullptr);
        EXPECT_NE(screen_text(7, 38, 5), "SETUP") << "window left open";
        return shots;
    }
    // The tones of the Esc that left.
    static std::vector<unsigned> leaving_tones() {
        std::vector<unsigned> out;
        for (const TONE &t : headless_tones())
            out.push_back(t.frequency);
        return out;
    }
};

// Code page 437 for the frame characters of a picture row.
std::string cp437(const std::string &utf8) {
    static const std::map<std::string, char> BOX = {
        {"╔", '\xC9'}, {"╗", '\xBB'}, {"╚", '\xC8'}, {"╝", '\xBC'},
        {"═", '\xCD'}, {"║", '\xBA'}, {"╠", '\xCC'}, {"╣", '\xB9'},
    };
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        if ((unsigned char)utf8[i] < 0x80) {
            out += utf8[i++];
            continue;
        }
        out += BOX.at(utf8.substr(i, 3));
        i += 3;
    }
    return out;
}

TEST_F(SetupScreen, DefaultSetupCellByCell) {
    put("setup.dat", DEFAULT_SETUP);
    textattr(0x07);
    clrscr();
    SCREEN_STATE before = screen_state();
    std::vector<Shot> shots = visit({});
    ASSERT_FALSE(shots.empty());
    const Shot &shot = shots[0];
    EXPECT_TRUE(shot.tones.empty());

    // Rows 7 to 16, columns 17 to 63; W bright white, Y the title, H the
    // highlighted field.
    const std::string picture[10] = {
        "╔════════════════════SETUP════════════════════╗",
        "║ Security Code  [58316]                      ║",
        "║      I/O Port  [COM1]                       ║",
        "║  Print Labels  [NO ]                        ║",
        "╠════════════════MODEL══════PORT═════SPEED════╣",
        "║ Printer 1 - [STANDARD]   [LPT1]   [1200]    ║",
        "║ Printer 2 - [STANDARD]   [LPT1]   [1200]    ║",
        "║ Printer 3 - [STANDARD]   [LPT1]   [1200]    ║",
        "║ Printer 4 - [STANDARD]   [LPT1]   [1200]    ║",
        "╚═════════════════════════════════════════════╝",
    };
    const std::string top = std::string(21, 'W') + "YYYYY" + std::string(21, 'W');
    const std::string first = std::string(18, 'W') + "HHHHH" + std::string(24, 'W');
    const std::string plain(47, 'W');
    const std::string attrs[10] = {top,   first, plain, plain, plain,
                                   plain, plain, plain, plain, plain};
    const std::map<char, int> ATTR = {{'W', 0x0F}, {'Y', 0x0E}, {'H', 0x70}};
    const std::string help = "[Arrow Keys] Change Fields  [Space] Toggle Selection  [ESC] Exit";

    for (int row = 1; row <= 24; ++row)
        for (int col = 1; col <= 80; ++col) {
            const CELL &cell = shot.screen.cells[row - 1][col - 1];
            SCOPED_TRACE(testing::Message() << "row " << row << " col " << col);
            if (row >= 7 && row <= 16 && col >= 17 && col <= 63) {
                std::string want = cp437(picture[row - 7]);
                ASSERT_EQ(want.size(), 47u);
                ASSERT_EQ(cell.ch, (unsigned char)want[col - 17]);
                ASSERT_EQ(cell.attr, ATTR.at(attrs[row - 7][col - 17]));
            } else if (row == 24) {
                bool in_help = col >= 8 && col < 8 + int(help.size());
                ASSERT_EQ(cell.ch, in_help ? (unsigned char)help[col - 8] : ' ');
                if (in_help) {
                    ASSERT_EQ(cell.attr, 0x0F);
                }
            } else {
                ASSERT_EQ(cell.ch, before.cells[row - 1][col - 1].ch);
                ASSERT_EQ(cell.attr, before.cells[row - 1][col - 1].attr);
            }
        }
    EXPECT_EQ(shot.screen.cursor_shape, NOCURSOR);

    // Leaving brings back what the window covered, row 24 included.
    EXPECT_EQ(std::memcmp(screen_state().cells, before.cells, 24 * sizeof before.cells[0]), 0);
}

// Where each arrow goes from each field.
TEST_F(SetupScreen, ArrowsFromEveryField) {
    struct {
        int field, up, down, left, right;
    } const moves[15] = {
        {0, 12, 1, 14, 1},  {1, 0, 2, 0, 2},     {2, 1, 3, 1, 3},    {3, 2, 6, 2, 4},
        {4, 2, 7, 3, 5},    {5, 2, 8, 4, 6},     {6, 3, 9, 5, 7},    {7, 4, 10, 6, 8},
        {8, 5, 11, 7, 9},   {9, 6, 12, 8, 10},   {10, 7, 13, 9, 11}, {11, 8, 14, 10, 12},
        {12, 9, 0, 11, 13}, {13, 10, 0, 12, 14}, {14, 11, 0, 13, 0},
    };
    put("setup.dat", DEFAULT_SETUP);
    for (const auto &m : moves) {
        const std::pair<const std::string *, int> arrows[4] = {
            {&pc::UP, m.up}, {&pc::DOWN, m.down}, {&pc::LEFT, m.left}, {&pc::RIGHT, m.right}};
        for (const auto &[arrow, want] : arrows) {
            std::vector<std::string> keys = to_field(m.field);
            keys.push_back(*arrow);
            std::vector<Shot> shots = visit(keys);
            ASSERT_GE(shots.size(), keys.size() + 1);
            EXPECT_EQ(shots[keys.size() - 1].selected, m.field);
            EXPECT_EQ(shots[keys.size()].selected, want)
                << "from field " << m.field << " key " << int((*arrow)[1]);
            for (const Shot &s : shots)
                EXPECT_TRUE(s.tones.empty());
        }
    }
    // Moving changes nothing: the file was never written.
    EXPECT_EQ(get("setup.dat"), DEFAULT_SETUP);
    EXPECT_FALSE(exists("setup.old"));
}

// One key and what the field it lands on shows after it.
struct Step {
    std::string key;
    int field;         // highlighted after the key
    std::string shown; // that field's bracketed cells
    bool tone = false; // tone 0 sounded
};

// The security code: digits enter from the right while the edit flag holds;
// moving away and back keeps the flag, only Enter clears it; Insert and
// Delete start again from 00000.
TEST_F(SetupScreen, SecurityCodeDigits) {
    const std::vector<Step> steps = {
        {"7", 0, "00007"},
        {"1", 0, "00071"},
        {pc::RIGHT, 1, "COM1"},
        {pc::DOWN, 2, "NO "},
        {pc::UP, 1, "COM1"},
        {pc::LEFT, 0, "00071"},
        {"2", 0, "00712"}, // extends: the flag survived the moves
        {pc::ENTER, 0, "00712"},
        {"3", 0, "00003"}, // Enter cleared it
        {pc::INS, 0, "00000"},
        {"4", 0, "00004"},
        {"5", 0, "00045"},
        {pc::DEL, 0, "00000"},
        {"9", 0, "00009"},
        {"5", 0, "00095"},
        {"3", 0, "00953"},
        {"6", 0, "09536"},
        {"8", 0, "95368"},
        {"2", 0, "00002", true}, // a sixth digit is too many
        {"x", 0, "00002", true},
        {" ", 0, "00002", true},
        {pc::PGUP, 0, "00002", true},
        {pc::HOME, 0, "00002", true},
        {pc::TAB, 0, "00002", true},
        {pc::F3, 0, "00002", true},
    };
    put("setup.dat", DEFAULT_SETUP);
    std::vector<std::string> keys;
    for (const Step &s : steps)
        keys.push_back(s.key);
    std::vector<Shot> shots = visit(keys);
    ASSERT_GE(shots.size(), steps.size() + 1);
    EXPECT_EQ(shots[0].shown[0], "58316");
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "step " << i);
        const Shot &s = shots[i + 1];
        EXPECT_EQ(s.selected, steps[i].field);
        EXPECT_EQ(s.shown[steps[i].field], steps[i].shown);
        EXPECT_EQ(s.tones, steps[i].tone ? std::vector<unsigned>{1000} : std::vector<unsigned>{});
    }
    EXPECT_EQ(get("setup.dat"), setup_file("\tsecurity_code=00002\n" + DEFAULT_LINES.substr(21)));
    EXPECT_STREQ(printer_info.security_code, "00002");
}

// Each list field steps through its list with Space and PgUp, back with PgDn,
// to its ends with Home and End, refuses every other key, and what it ends
// on is saved into its own member alone.
TEST_F(SetupScreen, EveryListField) {
    struct LIST_FIELD {
        int field;
        const char *const *list;
        int size;
        int start; // the index of the default
        const char *line_before, *line_after;
    };
    std::vector<LIST_FIELD> fields = {
        {1, IO_PORT_LIST, 2, 0, "\tio_port=COM1\n", "\tio_port=COM2\n"},
        {2, PRINT_LIST, 2, 0, "\tprint_labels=NO\n", "\tprint_labels=YES\n"},
    };
    std::vector<std::string> before(4), after_model(4), after_port(4), after_speed(4);
    for (int i = 0; i < 4; ++i) {
        std::string n = std::to_string(i);
        before[i] = "\tprinter[" + n + "]=STANDARD LPT1 1200\n";
        after_model[i] = "\tprinter[" + n + "]=INTERMEC LPT1 1200\n";
        after_port[i] = "\tprinter[" + n + "]=STANDARD COM2 1200\n";
        after_speed[i] = "\tprinter[" + n + "]=STANDARD LPT1  300\n";
    }
    for (int i = 0; i < 4; ++i) {
        fields.push_back({3 + 3 * i, MODEL_LIST, 2, 0, before[i].c_str(), after_model[i].c_str()});
        fields.push_back({4 + 3 * i, PORT_LIST, 4, 2, before[i].c_str(), after_port[i].c_str()});
        fields.push_back({5 + 3 * i, SPEED_LIST, 4, 1, before[i].c_str(), after_speed[i].c_str()});
    }
    for (const LIST_FIELD &f : fields) {
        SCOPED_TRACE(testing::Message() << "field " << f.field);
        fs::remove("setup.old");
        put("setup.dat", DEFAULT_SETUP);
        std::vector<std::string> keys = to_field(f.field);
        std::vector<std::string> want;
        auto entry = [&](int i) { return std::string(f.list[(i + f.size) % f.size]); };
        // Round the list and back to the default, Space and PgUp by turns.
        for (int j = 1; j <= f.size; ++j) {
            keys.push_back(j % 2 ? " " : pc::PGUP);
            want.push_back(entry(f.start + j));
        }
        keys.push_back(pc::END);
        want.push_back(entry(f.size - 1));
        keys.push_back(pc::HOME);
        want.push_back(entry(0));
        keys.push_back(pc::PGDN);
        want.push_back(entry(-1));
        keys.push_back(pc::PGUP);
        want.push_back(entry(0));
        for (int j = 0; j < (f.start - 1 + f.size) % f.size; ++j) {
            keys.push_back(pc::PGUP);
            want.push_back(entry(j + 1));
        }
        std::size_t accepted = keys.size();
        for (const std::string &refused :
             {std::string("x"), std::string("5"), pc::INS, pc::DEL, pc::TAB, pc::ENTER, pc::F10}) {
            keys.push_back(refused);
            want.push_back(want.back());
        }
        std::vector<Shot> shots = visit(keys);
        ASSERT_GE(shots.size(), keys.size() + 1);
        std::size_t first = f.field;
        for (std::size_t k = first; k < keys.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "key " << k);
            const Shot &s = shots[k + 1];
            EXPECT_EQ(s.selected, f.field);
            EXPECT_EQ(s.shown[f.field], want[k - first]);
            bool tone = k >= accepted && keys[k] != pc::ENTER;
            EXPECT_EQ(s.tones, tone ? std::vector<unsigned>{1000} : std::vector<unsigned>{});
        }
        // The field ends one before its default: only its own line changed.
        std::string file = get("setup.dat");
        std::string lines = DEFAULT_LINES;
        lines.replace(lines.find(f.line_before), std::strlen(f.line_before), f.line_after);
        EXPECT_EQ(file, setup_file(lines));
        EXPECT_EQ(get("setup.old"), DEFAULT_SETUP);
    }
}

// A value outside its list, as a hand-edited file gives it: shown as it
// stands; the first step through the list starts from its first text, with
// a tone. A speed of 300 has lost the list's leading space in the file.
TEST_F(SetupScreen, ValuesOutsideTheLists) {
    struct {
        const char *line; // replaces the default printer[0] or io_port line
        int field;
        std::string key;
        std::string shown_before, shown_after;
    } const cases[] = {
        {"\tprinter[0]=STANDARD LPT1 300\n", 5, " ", "300 ", " 300"},
        {"\tprinter[0]=STANDARD LPT1 300\n", 5, pc::PGUP, "300 ", " 300"},
        {"\tprinter[0]=STANDARD LPT1 300\n", 5, pc::PGDN, "300 ", " 300"},
        {"\tio_port=COM3\n", 1, " ", "COM3", "COM1"},
        {"\tprinter[0]=EPSON LPT1 1200\n", 3, pc::PGDN, "EPSON   ", "STANDARD"},
        {"\tprinter[0]=STANDARD PRN 1200\n", 4, " ", "PRN ", "COM1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        std::string lines = DEFAULT_LINES;
        bool io = std::string(c.line).find("io_port") != std::string::npos;
        const std::string old = io ? "\tio_port=COM1\n" : "\tprinter[0]=STANDARD LPT1 1200\n";
        lines.replace(lines.find(old), old.size(), c.line);
        put("setup.dat", setup_file(lines));
        std::vector<Shot> shots = visit(to_field(c.field));
        EXPECT_EQ(shots.back().shown[c.field], c.shown_before);
        // Untouched, it is not written back.
        EXPECT_EQ(get("setup.dat"), setup_file(lines));
        EXPECT_FALSE(exists("setup.old"));

        std::vector<std::string> keys = to_field(c.field);
        keys.push_back(c.key);
        shots = visit(keys);
        ASSERT_GE(shots.size(), keys.size() + 1);
        EXPECT_EQ(shots[keys.size()].shown[c.field], c.shown_after);
        EXPECT_EQ(shots[keys.size()].tones, std::vector<unsigned>{1000});
        fs::remove("setup.old");
    }
}

// Leaving at once, or after keys that change nothing, writes nothing and
// does not create a missing file.
TEST_F(SetupScreen, NothingChangedNothingWritten) {
    const std::vector<std::vector<std::string>> visits = {
        {},
        {pc::DOWN, pc::RIGHT, pc::UP, pc::LEFT, pc::ENTER},
        {"x", pc::F3, pc::TAB, pc::SHIFT_TAB, pc::DOWN, pc::INS, "9", pc::BKSP},
        {pc::F1, pc::ESC, pc::F2, pc::ESC}, // help opened and closed again
    };
    for (const auto &keys : visits) {
        SCOPED_TRACE(keys_of(keys));
        fs::remove("setup.dat");
        visit(keys);
        EXPECT_EQ(listing("."), "");
        put("setup.dat", DEFAULT_SETUP);
        visit(keys);
        EXPECT_EQ(listing("."), "setup.dat");
        EXPECT_EQ(get("setup.dat"), DEFAULT_SETUP);
    }
}

// Any key that an editor takes marks the setup changed, even one that ends on
// the old value; Esc then saves, the file before it kept as the backup.
TEST_F(SetupScreen, AcceptedKeysSaveOnLeaving) {
    const std::vector<std::vector<std::string>> visits = {
        {pc::RIGHT, " ", " "},                       // the I/O port there and back
        {pc::INS, "5", "8", "3", "1", "6"},          // the same security code again
        {pc::RIGHT, pc::RIGHT, pc::RIGHT, pc::HOME}, // a model already the first
        {pc::LEFT, pc::PGDN, pc::PGUP},              // the last printer's speed
    };
    for (const auto &keys : visits) {
        SCOPED_TRACE(keys_of(keys));
        fs::remove("setup.dat");
        fs::remove("setup.old");
        visit(keys);
        EXPECT_EQ(listing("."), "setup.dat");
        EXPECT_EQ(get("setup.dat"), DEFAULT_SETUP);
        // The second save keeps the first as the backup.
        visit(keys);
        EXPECT_EQ(listing("."), "setup.dat setup.old");
        EXPECT_EQ(get("setup.dat"), DEFAULT_SETUP);
        EXPECT_EQ(get("setup.old"), DEFAULT_SETUP);
    }
}

// The monitor type is on no field and the version is no part of the file:
// both come through a visit and a save as they were.
TEST_F(SetupScreen, MonitorTypeAndVersionKept) {
    std::string lines = DEFAULT_LINES;
    lines.replace(lines.find("MONO"), 4, "VGA");
    put("setup.dat", setup_file(lines));
    std::strcpy(printer_info.version, "CUSTOMER");
    visit({pc::RIGHT, " "});
    lines.replace(lines.find("COM1"), 4, "COM2");
    EXPECT_EQ(get("setup.dat"), setup_file(lines));
    EXPECT_STREQ(printer_info.monitor_type, "VGA");
    EXPECT_STREQ(printer_info.version, "CUSTOMER");
}

// Edits live in the fields until Esc; each visit starts from the file.
TEST_F(SetupScreen, RecordChangesOnlyOnLeaving) {
    put("setup.dat", DEFAULT_SETUP);
    read_printer();
    std::string during;
    visit({pc::RIGHT, " "}, [&] { during = printer_info.io_port; });
    EXPECT_EQ(during, "COM1");
    EXPECT_STREQ(printer_info.io_port, "COM2");
    EXPECT_EQ(DATA_STATUS, 0);

    // A file changed meanwhile is what the next visit shows.
    std::string lines = DEFAULT_LINES;
    lines.replace(lines.find("COM1"), 4, "COM2");
    lines.replace(lines.find("58316"), 5, "11111");
    put("setup.dat", setup_file(lines));
    std::strcpy(printer_info.security_code, "22222");
    std::vector<Shot> shots = visit({});
    EXPECT_EQ(shots[0].shown[0], "11111");
    EXPECT_STREQ(printer_info.security_code, "11111");
}

// A hand-edited file: overlong values, unknown keys, printer indexes out of
// range, values outside the lists. Each field shows what was kept of its
// value within its brackets, and the values go back to the file as they
// stand unless edited.
TEST_F(SetupScreen, HandEditedFile) {
    put("setup.dat", setup_file("\tsecurity_code=4752286\n"
                                "\tio_port=SERIAL9\n"
                                "\tmonitor_type=SUPERVGA\n"
                                "\tprint_labels=MAYBE\n"
                                "\tcolour=RED\n"
                                "\tprinter[0]=VERYLONGMODEL LPT12 115200\n"
                                "\tprinter[7]=INTERMEC COM1 9600\n"
                                "\tprinter[2]=INTERMEC\n"
                                "\tprinter[3]=X Y Z extra\n"));
    const std::string file = get("setup.dat");
    // Rows 8 to 10 and 12 to 15, from the left frame to the right one.
    const std::string rows[7] = {
        "\xBA Security Code  [47522]                      \xBA",
        "\xBA      I/O Port  [SERI]                       \xBA",
        "\xBA  Print Labels  [MAY]                        \xBA",
        "\xBA Printer 1 - [VERYLONG]   [LPT1]   [1152]    \xBA",
        "\xBA Printer 2 - [STANDARD]   [LPT1]   [1200]    \xBA",
        "\xBA Printer 3 - [INTERMEC]   [LPT1]   [1200]    \xBA",
        "\xBA Printer 4 - [X       ]   [Y   ]   [Z   ]    \xBA",
    };
    std::vector<Shot> shots = visit({});
    ASSERT_FALSE(shots.empty());
    EXPECT_EQ(shots[0].tones, (std::vector<unsigned>{1000, 1000})); // colour, printer[7]
    for (int i = 0; i < 7; ++i) {
        int row = i < 3 ? 8 + i : 9 + i;
        std::string seen;
        for (int col = 17; col <= 63; ++col)
            seen += char(shots[0].screen.cells[row - 1][col - 1].ch);
        EXPECT_EQ(seen, rows[i]);
    }
    // Left at once: the file as it was.
    EXPECT_EQ(get("setup.dat"), file);
    EXPECT_FALSE(exists("setup.old"));

    // A change anywhere saves what stands, edited or not: here the last
    // printer's speed, outside its list, steps to the list's first.
    visit({pc::LEFT, " "});
    EXPECT_EQ(get("setup.dat"), setup_file("\tsecurity_code=47522\n"
                                           "\tio_port=SERI\n"
                                           "\tmonitor_type=SUPER\n"
                                           "\tprint_labels=MAY\n"
                                           "\tprinter[0]=VERYLONG LPT1 1152\n"
                                           "\tprinter[1]=STANDARD LPT1 1200\n"
                                           "\tprinter[2]=INTERMEC LPT1 1200\n"
                                           "\tprinter[3]=X Y  300\n"));
}

// A save that fails keeps the new values: the next visit starts from them,
// not from the file, and leaving, even at once, tries the save again.
TEST_F(SetupScreen, FailedSaveIsTriedAgain) {
    fs::create_directory("run");
    fs::current_path("run");
    put("setup.dat", DEFAULT_SETUP);
    // The folder is gone by the time the screen is left.
    visit({pc::RIGHT, " "}, [&] { fs::remove_all(folder / "run"); });
    EXPECT_EQ(leaving_tones(), std::vector<unsigned>{1000});
    EXPECT_STREQ(printer_info.io_port, "COM2");

    // Still gone: the screen shows the unsaved port without reading a file
    // (which would have sounded a tone and shown COM1), and leaving at once
    // tries the save and fails again.
    std::vector<Shot> shots = visit({});
    EXPECT_EQ(shots[0].shown[1], "COM2");
    EXPECT_TRUE(shots[0].tones.empty());
    EXPECT_EQ(leaving_tones(), std::vector<unsigned>{1000});

    // Somewhere to save again, but another program's setup stands there
    // now: it is not written over. The save fails with its message, and the
    // next visit starts from that setup.
    fs::current_path(folder);
    put("setup.dat", setup_file("\tsecurity_code=12345\n"));
    shots = visit({});
    EXPECT_EQ(shots[0].shown[0], "58316");
    EXPECT_EQ(shots[0].shown[1], "COM2");
    ASSERT_EQ(shots.size(), 2u); // the message waits for its key
    EXPECT_EQ(shots[1].tones, std::vector<unsigned>{1000});
    EXPECT_EQ(row_text(shots[1].screen, 11, 23, 23), "Setup Changed On Disk !");
    EXPECT_EQ(get("setup.dat"), setup_file("\tsecurity_code=12345\n"));
    EXPECT_FALSE(exists("setup.old"));
    shots = visit({pc::RIGHT, " "});
    EXPECT_EQ(shots[0].shown[0], "12345");
    EXPECT_EQ(shots[0].shown[1], "COM1");
    std::string lines = DEFAULT_LINES;
    lines.replace(lines.find("COM1"), 4, "COM2");
    lines.replace(lines.find("58316"), 5, "12345");
    EXPECT_EQ(get("setup.dat"), setup_file(lines));
    EXPECT_EQ(get("setup.old"), setup_file("\tsecurity_code=12345\n"));

    // Saved: the next visit reads the file again and leaves it alone.
    put("setup.dat", setup_file("\tsecurity_code=12345\n"));
    fs::remove("setup.old");
    shots = visit({});
    EXPECT_EQ(shots[0].shown[0], "12345");
    EXPECT_EQ(shots[0].shown[1], "COM1");
    EXPECT_FALSE(exists("setup.old"));
}

// F1 shows the screen's help, F2 the highlighted field's.
TEST_F(SetupScreen, HelpForTheScreenAndEachField) {
    const char *const topics[15] = {"3_1.hlp", "3_2.hlp", "3_6.hlp", "3_3.hlp", "3_4.hlp",
                                    "3_7.hlp", "3_3.hlp", "3_4.hlp", "3_7.hlp", "3_3.hlp",
                                    "3_4.hlp", "3_7.hlp", "3_3.hlp", "3_4.hlp", "3_7.hlp"};
    put("setup.dat", DEFAULT_SETUP);
    for (const char *name :
         {"3.hlp", "3_1.hlp", "3_2.hlp", "3_3.hlp", "3_4.hlp", "3_6.hlp", "3_7.hlp"})
        put(std::string("help/") + name, std::string("help of ") + name + "\r\n");
    for (int f = 0; f < 15; ++f) {
        for (const std::string &key : {pc::F1, pc::F2}) {
            std::string want = "help of " + std::string(key == pc::F1 ? "3.hlp" : topics[f]);
            std::vector<std::string> keys = to_field(f);
            keys.push_back(key);
            keys.push_back(pc::ESC); // closes the help window
            std::vector<Shot> shots = visit(keys);
            ASSERT_GE(shots.size(), keys.size() + 1);
            const CELL *row9 = shots[f + 1].screen.cells[8];
            std::string seen;
            for (std::size_t c = 0; c < want.size(); ++c)
                seen += char(row9[2 + c].ch);
            EXPECT_EQ(seen, want) << "field " << f;
            // Back on the setup screen, the same field highlighted.
            const Shot &back = shots[f + 2];
            EXPECT_EQ(back.selected, f);
            EXPECT_EQ(std::memcmp(back.screen.cells, shots[f].screen.cells,
                                  sizeof back.screen.cells[0] * 24),
                      0);
        }
    }
    EXPECT_FALSE(exists("setup.old"));
}

// The I/O port chosen on the screen is the one the next exchange uses: with
// nothing on COM1 and the programmer on COM2, reading a pager fails until
// the setup names COM2.
TEST_F(SetupScreen, ChosenPortCarriesTheNextExchange) {
    machine_reset();
    sim_reset();
    setenv("NORVAK_COM1", (folder / "no-such-device").c_str(), 1);
    setenv("NORVAK_COM2", "sim", 1);
    put("setup.dat", DEFAULT_SETUP);
    read_printer();
    EXPECT_EQ(get_com_port(), 1);
    EXPECT_EQ(read_vem_pager(), VEM_PORT_NOT_RESPONDING); // Port Not Responding
    visit({pc::RIGHT, " "});
    EXPECT_EQ(get_com_port(), 2);
    EXPECT_EQ(read_vem_pager(), VEM_SUCCESS);
    unsetenv("NORVAK_COM1");
    unsetenv("NORVAK_COM2");
    sim_reset();
}

} // namespace
