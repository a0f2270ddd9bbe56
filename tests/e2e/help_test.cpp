// The help viewer of the real program in a real terminal, opened from the
// main menu.
#include "tests/e2e/norvak_screen.h"

namespace {

class HelpWindow : public NorvakScreen {
  protected:
    // Lines "help line 1" to "help line n", ended as on DOS.
    void write_help(const std::string &name, int n) {
        std::string bytes;
        for (int i = 1; i <= n; ++i)
            bytes += "help line " + std::to_string(i) + "\r\n";
        write_file("help/" + name, bytes);
    }
    static std::string padded(const std::string &text) {
        return text + std::string(77 - text.size(), ' ');
    }
};

TEST_F(HelpWindow, F1ShowsTheMainMenuHelpAndPages) {
    write_help("0.hlp", 12);
    ASSERT_TRUE(start_at_main_menu());
    key("F1");
    ASSERT_TRUE(shows({
        text_at(8, 1, "\xDA"),
        text_at(8, 36, "TopicLens"),
        attr_at(8, 36, 9, 0x0C),
        attr_at(8, 1, 35, 0x0C),
        text_at(18, 80, "\xD9"),
        text_at(9, 3, padded("help line 1")),
        attr_at(9, 3, 11, 0x0F),
        text_at(17, 3, padded("help line 9")),
        text_at(24, 4, "[ESC] Exit  [Page Up] Page Back   [Page Down] Page Forward   [HOME] Home"),
    }));
    key("PgDn");
    ASSERT_TRUE(shows({text_at(9, 3, padded("help line 10")),
                       text_at(11, 3, padded("help line 12")), text_at(12, 3, padded(""))}));
    // The last page is short: the page-limit tone.
    EXPECT_TRUE(wait_until([&] { return bells() == 1; }));
    key("Home");
    ASSERT_TRUE(shows({text_at(9, 3, padded("help line 1"))}));
    key("Esc");
    // The main menu comes back whole, its key help on row 24 again.
    EXPECT_TRUE(
        shows({text_at(8, 1, "\xB3" + std::string(78, ' ') + "\xB3"),
               text_at(24, 21, "[F1] Help  [F2] Topic Help  [ESC] Quit"), attr_at(2, 4, 4, 0x70)}));
}

TEST_F(HelpWindow, MissingTopicFileBlinksInLightRed) {
    run_program_alone(); // no help texts beside it either
    ASSERT_TRUE(start_at_main_menu());
    key("Left"); // Quit, whose topic help is 4.hlp
    key("F2");
    const std::string message = "Help File {.\\help\\4.hlp} Not Found.";
    EXPECT_TRUE(shows({text_at(9, 3, message), attr_at(9, 3, int(message.size()), 0x8C),
                       text_at(8, 36, "TopicLens")}));
    key("Esc");
    EXPECT_TRUE(shows({attr_at(2, 71, 4, 0x70)}));
}

// F2 shows the highlighted item's help; F1 the main menu's, whatever the item.
TEST_F(HelpWindow, F2FollowsTheHighlightF1DoesNot) {
    write_file("help/0.hlp", "main menu help\r\n");
    write_file("help/3.hlp", "setup item help\r\n");
    ASSERT_TRUE(start_at_main_menu());
    key("Right");
    ASSERT_TRUE(shows({attr_at(2, 11, 5, 0x70)}));
    key("F2");
    ASSERT_TRUE(shows({text_at(9, 3, padded("setup item help"))}));
    key("Esc");
    ASSERT_TRUE(shows({attr_at(2, 11, 5, 0x70)}));
    key("F1");
    EXPECT_TRUE(shows({text_at(9, 3, padded("main menu help"))}));
}

// The current folder's help file first; without one, the help texts beside
// the installed program (run from another folder), or beside the program in
// the build tree.
TEST_F(HelpWindow, FoundInTheCurrentFolderThenBesideTheProgram) {
    std::ifstream shipped_file(HELP_SOURCE_DIR "/0.hlp", std::ios::binary);
    std::string shipped;
    std::getline(shipped_file, shipped);
    shipped = shipped.substr(0, shipped.find('\r')).substr(0, 77);
    ASSERT_FALSE(shipped.empty());

    const std::string prefix = (dir / "prefix").string();
    const std::string install =
        "'" CMAKE_COMMAND "' --install '" NORVAK_BUILD_DIR "' --prefix '" + prefix + "' >/dev/null";
    ASSERT_EQ(std::system(install.c_str()), 0) << install;
    const std::string installed = prefix + "/bin/norvak";
    struct {
        std::string program;
        bool own_file;
        std::string first_line;
    } const cases[] = {
        {installed, false, shipped},
        {installed, true, "the run folder's own help"},
        {NORVAK_PROGRAM, false, shipped},
        {NORVAK_PROGRAM, true, "the run folder's own help"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.program + (c.own_file ? " with help/0.hlp" : ""));
        std::filesystem::remove(dir / "help" / "0.hlp");
        if (c.own_file) write_file("help/0.hlp", "the run folder's own help\r\n");
        program = c.program;
        ASSERT_TRUE(start_at_main_menu());
        key("F1");
        EXPECT_TRUE(shows({text_at(9, 3, padded(c.first_line)), attr_at(9, 3, 10, 0x0F)}));
        stop();
    }
}

// Terminals that keep F1 for themselves: Alt-1 gives F1 too.
TEST_F(HelpWindow, AltOneOpensHelpLikeF1) {
    write_help("0.hlp", 3);
    ASSERT_TRUE(start_at_main_menu());
    key("Alt-1");
    EXPECT_TRUE(shows({text_at(9, 3, padded("help line 1")), text_at(8, 36, "TopicLens")}));
}

} // namespace
