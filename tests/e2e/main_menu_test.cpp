// The splash window and the main menu of the real program in a real terminal.
#include "tests/e2e/norvak_screen.h"

namespace {

const std::string title = "Norvak Programming Software (V1.4) Oct 05 1994";
const std::string menu_help = "[F1] Help  [F2] Topic Help  [ESC] Quit";

std::string repeat(unsigned char c, int n) {
    return std::string(n, char(c));
}

class MainMenu : public NorvakScreen {
  protected:
    // The three items of row 2, only `selected` highlighted (-1: none), and
    // the separator of row 3, which never is.
    LOOKS items(int selected) const {
        struct {
            int col;
            std::string text;
        } const all[3] = {{4, "Edit"}, {11, "Setup"}, {71, "Quit"}};
        LOOKS looks = {text_at(3, 1, "\xC3" + repeat(0xC4, 78) + "\xB4"), attr_at(3, 1, 80, 0x0F)};
        for (int i = 0; i < 3; ++i) {
            looks.push_back(text_at(2, all[i].col, all[i].text));
            looks.push_back(
                attr_at(2, all[i].col, int(all[i].text.size()), i == selected ? 0x70 : 0x0F));
        }
        return looks;
    }
    // The main menu's frame, title and key help, as under the splash.
    LOOKS frame() const {
        return {text_at(1, 1, "\xDA" + repeat(0xC4, 15)),
                attr_at(1, 1, 16, 0x0F),
                text_at(1, 17, title),
                attr_at(1, 17, 46, 0x0C),
                text_at(1, 63, repeat(0xC4, 17) + "\xBF"),
                text_at(23, 1, "\xC0" + repeat(0xC4, 78) + "\xD9"),
                attr_at(23, 1, 80, 0x0F),
                text_at(4, 1, "\xB3"),
                text_at(22, 80, "\xB3")};
    }
};

MainMenu::LOOKS operator+(MainMenu::LOOKS a, const MainMenu::LOOKS &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(MainMenu, SplashStandsOverTheMainMenu) {
    ASSERT_TRUE(start());
    EXPECT_TRUE(
        shows(frame() + items(-1) +
              LOOKS{
                  text_at(24, 1, repeat(' ', 29) + "Any Key to continue." + repeat(' ', 31)),
                  attr_at(24, 30, 20, 0x0F),
                  text_at(6, 21, "\xDA" + repeat(0xC4, 37) + "\xBF"),
                  text_at(7, 21, "\xB3" + repeat(' ', 37) + "\xB3"),
                  attr_at(7, 21, 39, 0x0F),
                  text_at(8, 27, "Norvak Programming Software"),
                  attr_at(8, 27, 27, 0x0C),
                  attr_at(9, 23, 35, 0x0C), // the ownership notice
                  attr_at(10, 30, 20, 0x0C),
                  text_at(11, 22, repeat(' ', 37)),
                  text_at(12, 21, "\xC0" + repeat(0xC4, 37) + "\xD9"),
              }));
    EXPECT_NE(text(9, 23, 35).find_first_not_of(' '), std::string::npos);
    EXPECT_NE(text(10, 30, 20).find_first_not_of(' '), std::string::npos);
    EXPECT_FALSE(cursor_visible());
}

// Whatever the key, it only takes the splash away and brings back what the
// splash covered, the main menu's key help included.
TEST_F(MainMenu, AnyKeyRemovesTheSplash) {
    for (const char *k : {"Esc", "Enter", "F1", "x"}) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(start());
        ASSERT_TRUE(wait_text(24, 30, "Any Key to continue."));
        key(k);
        LOOKS under = {text_at(24, 21, menu_help)};
        for (int row = 6; row <= 12; ++row) {
            under.push_back(text_at(row, 1, "\xB3" + repeat(' ', 78) + "\xB3"));
            under.push_back(attr_at(row, 1, 80, 0x0F));
        }
        EXPECT_TRUE(shows(frame() + items(0) + under));
        EXPECT_EQ(bells(), 0);
        EXPECT_TRUE(running());
        stop();
    }
}

// Without setup.dat and data/default.dat the program starts all the same,
// on the defaults, after one refusal tone for each missing record.
TEST_F(MainMenu, StartsWithoutRecordFiles) {
    std::filesystem::remove(dir / "setup.dat");
    std::filesystem::remove(dir / "data" / "default.dat");
    ASSERT_TRUE(start());
    ASSERT_TRUE(wait_text(24, 30, "Any Key to continue."));
    EXPECT_TRUE(wait_until([&] { return bells() == 2; }));
    key("Esc");
    EXPECT_TRUE(shows(items(0)));
}

// Up and Right step to the next item, Down and Left to the one before, and
// both ends wrap round.
TEST_F(MainMenu, ArrowsMoveTheHighlight) {
    ASSERT_TRUE(start_at_main_menu());
    struct {
        const char *key;
        int selected;
    } steps[] = {{"Right", 1}, {"Right", 2}, {"Right", 0}, {"Left", 2}, {"Left", 1},
                 {"Up", 2},    {"Up", 0},    {"Down", 2},  {"Down", 1}, {"Down", 0}};
    for (const auto &s : steps) {
        key(s.key);
        ASSERT_TRUE(shows(items(s.selected))) << s.key << " to item " << s.selected;
    }
    EXPECT_EQ(bells(), 0);
}

// Refused keys typed faster than a tone lasts ring a bell each: none waits
// for the one before it, and none is lost in it.
TEST_F(MainMenu, RefusedKeysInABurstRingABellEach) {
    ASSERT_TRUE(start_at_main_menu());
    keys("xxxxxxxx");
    EXPECT_TRUE(wait_until([&] { return bells() >= 8; }));
    pump(100);
    EXPECT_EQ(bells(), 8);
    EXPECT_TRUE(shows(items(0)));
    EXPECT_TRUE(running());
}

// A key the main menu has no use for rings the bell and changes nothing.
TEST_F(MainMenu, RefusedKeyRingsTheBell) {
    ASSERT_TRUE(start_at_main_menu());
    key("Right");
    ASSERT_TRUE(shows(items(1)));
    std::string before = screen_shot();
    int rung = 0;
    for (const char *k : {"x", "Space", "F3", "Tab", "Alt-x", "PgDn"}) {
        SCOPED_TRACE(k);
        key(k);
        ++rung;
        EXPECT_TRUE(wait_until([&] { return bells() >= rung; }));
        EXPECT_EQ(bells(), rung);
        // The item is drawn normal while the tone sounds, then highlighted again.
        EXPECT_TRUE(wait_until([&] { return screen_shot() == before; }));
    }
    EXPECT_TRUE(running());
}

// Enter on Quit and Esc end the program alike: status 0, terminal given back.
TEST_F(MainMenu, QuitAndEscEndTheProgram) {
    for (auto keys : {std::vector<const char *>{"Left", "Enter"}, {"Esc"}}) {
        SCOPED_TRACE(keys.back());
        ASSERT_TRUE(start_at_main_menu());
        for (const char *k : keys)
            key(k);
        EXPECT_EQ(exit_status(), 0);
        EXPECT_TRUE(restored());
    }
}

// A terminal too small shows a notice; back at 80 x 24 the screen is as it was
// and the menu goes on.
TEST_F(MainMenu, ResizeAndBack) {
    ASSERT_TRUE(start_at_main_menu());
    key("Left");
    ASSERT_TRUE(shows(items(2)));
    std::string before = screen_shot();
    resize(70, 20);
    EXPECT_TRUE(wait_until([&] {
        std::string all;
        for (int r = 1; r <= rows(); ++r)
            all += row_text(r);
        return all.find("80x24") != std::string::npos && all.find(title) == std::string::npos;
    }));
    resize(80, 24);
    EXPECT_TRUE(wait_until([&] { return screen_shot() == before; }));
    key("Right");
    EXPECT_TRUE(shows(items(0)));
    key("Esc");
    EXPECT_EQ(exit_status(), 0);
    EXPECT_TRUE(restored());
}

TEST_F(MainMenu, NoTerminalIsRefused) {
    PLAIN_RUN run = run_without_terminal({NORVAK_PROGRAM}, dir.string());
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.status, -1);
    EXPECT_NE(run.err.find("terminal"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
}

} // namespace
