// The pager model selector on the headless platform, driven by scripted keys.
#include "shell/get_page.h"
#include "shell/pager.h"
#include "term/conio.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The screen while the model menu waits for a key.
struct Shot {
    std::string rows[4];         // rows 3 to 6, columns 3 to 13
    int vem_attr;                // of "VEM", row 4 from column 5
    std::vector<unsigned> tones; // since the previous shot
    std::string help_row;        // row 24
    std::string help_window;     // row 9 from column 3: a help page, if any
};

class ModelSelector : public TempFolder {
  protected:
    // Runs the selector with one key per wait; shot 0 is the menu as it
    // opens, shot i the screen after key i. Esc ends it after the last key.
    std::vector<Shot> run(const std::vector<std::string> &keys) {
        std::vector<Shot> shots;
        std::size_t next = 0;
        headless_clear_tones();
        headless_on_idle_key([&] {
            Shot s;
            for (int r = 0; r < 4; ++r)
                s.rows[r] = screen_text(3 + r, 3, 11);
            s.vem_attr = screen_attr(4, 5);
            for (const TONE &t : headless_tones())
                s.tones.push_back(t.frequency);
            headless_clear_tones();
            s.help_row = screen_row(24);
            s.help_window = screen_text(9, 3, 20);
            shots.push_back(s);
            if (next < keys.size()) headless_keys(keys[next++]);
        });
        get_pager();
        headless_on_idle_key(nullptr);
        return shots;
    }
};

TEST_F(ModelSelector, WindowAndClosingIt) {
    textattr(0x07);
    clrscr();
    SCREEN_STATE before = screen_state();
    std::vector<Shot> shots = run({});
    ASSERT_FALSE(shots.empty());
    const Shot &s = shots[0];
    // An empty title draws nothing over the single-line frame.
    EXPECT_EQ(s.rows[0], "\xDA" + std::string(9, '\xC4') + "\xBF");
    EXPECT_EQ(s.rows[1], "\xB3 VEM     \xB3");
    EXPECT_EQ(s.rows[2], "\xB3         \xB3");
    EXPECT_EQ(s.rows[3], "\xC0" + std::string(9, '\xC4') + "\xD9");
    EXPECT_EQ(s.vem_attr, 0x70);
    EXPECT_EQ(s.help_row,
              std::string(26, ' ') + "Use Arrows To Select Pager." + std::string(27, ' '));
    EXPECT_TRUE(s.tones.empty());
    EXPECT_EQ(std::memcmp(screen_state().cells, before.cells, 24 * sizeof before.cells[0]), 0);
}

TEST_F(ModelSelector, Keys) {
    struct {
        const char *name;
        std::vector<std::string> keys; // Esc follows unless a key left
        pagers before, after;
        bool tones; // tone 0 for each key
    } const cases[] = {
        {"Esc keeps the model", {pc::ESC}, ZAN_QK, ZAN_QK, false},
        {"Enter stores the VEM", {pc::ENTER}, ZAN_QK, ZAN_VEM, false},
        {"arrows keep the only line",
         {pc::UP, pc::DOWN, pc::LEFT, pc::RIGHT},
         ZAN_QK,
         ZAN_QK,
         false},
        {"other keys are refused",
         {" ", pc::TAB, "x", "1", pc::BKSP, pc::F3, pc::PGDN, pc::HOME, pc::INS, pc::SHIFT_TAB},
         ZAN_QK,
         ZAN_QK,
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PAGER = c.before;
        std::vector<Shot> shots = run(c.keys);
        EXPECT_EQ(PAGER, c.after);
        bool left = c.keys.back() == pc::ESC || c.keys.back() == pc::ENTER;
        ASSERT_EQ(shots.size(), c.keys.size() + (left ? 0 : 1));
        for (std::size_t i = 1; i < shots.size(); ++i) {
            EXPECT_EQ(shots[i].vem_attr, 0x70) << "key " << i - 1;
            EXPECT_EQ(shots[i].tones,
                      c.tones ? std::vector<unsigned>{1000} : std::vector<unsigned>{});
        }
    }
    PAGER = ZAN_VEM;
}

// F1 and F2 both show 1.hlp; Esc there goes back to the menu.
TEST_F(ModelSelector, HelpKeys) {
    put("help/1.hlp", "pager model help\r\n");
    for (const std::string &key : {pc::F1, pc::F2}) {
        std::vector<Shot> shots = run({key, pc::ESC});
        ASSERT_EQ(shots.size(), 3u);
        EXPECT_EQ(shots[1].help_window, "pager model help    ");
        EXPECT_EQ(shots[2].vem_attr, 0x70);
        EXPECT_EQ(shots[2].help_row.find("Use Arrows To Select Pager."), 26u);
    }
}

} // namespace
