// The setup screen of the real program in a real terminal, opened from the
// main menu, and the setup file it leaves on disk.
#include "tests/e2e/norvak_screen.h"

namespace {

std::string repeat(unsigned char c, int n) {
    return std::string(n, char(c));
}

class SetupWindow : public NorvakScreen {
  protected:
    // From the main menu, Setup opened: the window with the security code
    // highlighted.
    bool open_setup() {
        key("Right");
        if (!shows({attr_at(2, 11, 5, 0x70)})) return false;
        key("Enter");
        return shows({text_at(7, 38, "SETUP"), attr_at(8, 35, 5, 0x70)});
    }
    // Rows 8 to 15 from the left frame to the right one, with io_port.
    LOOKS fields(const std::string &io_port) const {
        auto row = [](const std::string &inside) {
            return "\xBA " + inside + std::string(44 - inside.size(), ' ') + "\xBA";
        };
        LOOKS looks = {
            text_at(8, 17, row("Security Code  [58316]")),
            text_at(9, 17, row("     I/O Port  [" + io_port + "]")),
            text_at(10, 17, row(" Print Labels  [NO ]")),
        };
        for (int i = 1; i <= 4; ++i)
            looks.push_back(
                text_at(11 + i, 17,
                        row("Printer " + std::to_string(i) + " - [STANDARD]   [LPT1]   [1200]")));
        return looks;
    }
};

TEST_F(SetupWindow, OpensFromTheMainMenu) {
    ASSERT_TRUE(start_at_main_menu());
    ASSERT_TRUE(open_setup());
    LOOKS looks = fields("COM1");
    LOOKS frame = {
        text_at(7, 17, "\xC9" + repeat(0xCD, 20) + "SETUP" + repeat(0xCD, 20) + "\xBB"),
        attr_at(7, 17, 21, 0x0F),
        attr_at(7, 38, 5, 0x0E),
        text_at(11, 17,
                "\xCC" + repeat(0xCD, 16) + "MODEL" + repeat(0xCD, 6) + "PORT" + repeat(0xCD, 5) +
                    "SPEED" + repeat(0xCD, 4) + "\xB9"),
        attr_at(11, 17, 47, 0x0F),
        text_at(16, 17, "\xC8" + repeat(0xCD, 45) + "\xBC"),
        attr_at(8, 17, 18, 0x0F),
        attr_at(8, 35, 5, 0x70),
        attr_at(8, 40, 24, 0x0F),
        attr_at(15, 17, 47, 0x0F),
        text_at(24, 1,
                repeat(' ', 7) +
                    "[Arrow Keys] Change Fields  [Space] Toggle Selection  [ESC] Exit" +
                    repeat(' ', 9)),
        text_at(2, 11, "Setup"), // the main menu stands around it
        text_at(17, 17, repeat(' ', 47)),
    };
    looks.insert(looks.end(), frame.begin(), frame.end());
    EXPECT_TRUE(shows(looks));
    EXPECT_FALSE(cursor_visible());
}

// The I/O port changed and the screen left: setup.dat holds the whole setup
// with COM2, the file before it is the backup, and the next visit reads COM2
// back from the file.
TEST_F(SetupWindow, ChangedPortIsSaved) {
    std::string before = read_file("setup.dat");
    ASSERT_TRUE(start_at_main_menu());
    ASSERT_TRUE(open_setup());
    key("Down");
    ASSERT_TRUE(shows({attr_at(9, 35, 4, 0x70), attr_at(8, 35, 5, 0x0F)}));
    key("Space");
    ASSERT_TRUE(shows({text_at(9, 35, "COM2")}));
    EXPECT_EQ(read_file("setup.dat"), before); // nothing saved before leaving
    key("Esc");
    ASSERT_TRUE(shows({text_at(24, 21, "[F1] Help  [F2] Topic Help  [ESC] Quit"),
                       attr_at(2, 11, 5, 0x70), text_at(9, 17, repeat(' ', 47))}));
    EXPECT_EQ(read_file("setup.dat"), "begin setup\r\n"
                                      "\tsecurity_code=58316\r\n"
                                      "\tio_port=COM2\r\n"
                                      "\tmonitor_type=MONO\r\n"
                                      "\tprint_labels=NO\r\n"
                                      "\tprinter[0]=STANDARD LPT1 1200\r\n"
                                      "\tprinter[1]=STANDARD LPT1 1200\r\n"
                                      "\tprinter[2]=STANDARD LPT1 1200\r\n"
                                      "\tprinter[3]=STANDARD LPT1 1200\r\n"
                                      "end setup;\r\n");
    EXPECT_EQ(read_file("setup.old"), before);
    EXPECT_EQ(bells(), 0);

    key("Enter");
    EXPECT_TRUE(shows(fields("COM2")));
    key("Esc");
    ASSERT_TRUE(shows({attr_at(2, 11, 5, 0x70)}));
    key("Esc");
    EXPECT_EQ(exit_status(), 0);
    EXPECT_TRUE(restored());
}

} // namespace
