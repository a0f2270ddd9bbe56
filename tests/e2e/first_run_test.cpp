// The real program as a newcomer meets it, in a real terminal: a fresh folder
// with no setup and no record, the built-in programmer's new pager read and
// programmed back; and the records an operator of another code makes.
#include "tests/e2e/norvak_screen.h"

namespace {

class FirstRun : public NorvakScreen {};

class Newcomer : public FirstRun, public ::testing::WithParamInterface<const char *> {};

// Edit, F5, F6, as the README has it, on either kind of built-in programmer.
TEST_P(Newcomer, ReadsAndProgramsTheNewPager) {
    std::filesystem::remove(dir / "setup.dat");
    std::filesystem::remove(dir / "data" / "default.dat");
    ASSERT_TRUE(start_at_form({std::string("NORVAK_COM1=") + GetParam()}));
    EXPECT_TRUE(shows({text_at(5, 24, "58316"), attr_at(5, 24, 5, 0x70)}));
    key("F5");
    EXPECT_TRUE(shows({done_row("Pager read"), text_at(5, 24, "58316"),
                       text_at(7, 12, "NORVAK      "), text_at(11, 21, "0000008")}));
    key("F6");
    EXPECT_TRUE(shows({text_at(6, 18, "Programming Pager ...")}));
    EXPECT_TRUE(shows({done_row("Pager programmed"), text_at(6, 7, "\xCC\xCDTURN")}));
    key("Right");
    EXPECT_TRUE(shows({text_at(24, 3, FORM_HELP)}));
    if (std::string(GetParam()) != "sim") {
        std::string image = read_file("pager.img");
        ASSERT_EQ(image.size(), 128u);
        EXPECT_EQ(image.substr(100, 3), std::string("\x00\xE3\xCC", 3)); // 58316
        EXPECT_EQ(image.substr(24, 7), std::string("NORVAK\0", 7));
    }
    key("Esc");
    EXPECT_TRUE(shows({text_at(24, 21, MENU_HELP)}));
    key("Esc");
    EXPECT_EQ(exit_status(), 0);
    EXPECT_TRUE(restored());
}

INSTANTIATE_TEST_SUITE_P(Ports, Newcomer, ::testing::Values("sim", "sim:pager.img"),
                         [](const auto &info) {
                             return std::string(info.param) == "sim" ? "PagerOfTheRun"
                                                                     : "PagerInAFile";
                         });

// An operator whose code is not the first one: the record of the first
// start and a new name's record are theirs, to type into and to program;
// a record on disk with another code stays masked and refused.
TEST_F(FirstRun, ANewRecordIsTheOperatorsOwn) {
    write_file("setup.dat",
               "begin setup\r\n\tsecurity_code=24680\r\n\tio_port=COM1\r\nend setup;\r\n");
    std::filesystem::remove(dir / "data" / "default.dat");
    write_file("data/theirs.dat", "begin edit\r\n\tsecurity_code=58316\r\nend edit;\r\n");
    ASSERT_TRUE(start_at_form({"NORVAK_COM1=sim"}));
    EXPECT_TRUE(shows({text_at(5, 24, "24680")}));
    keys("13");
    EXPECT_TRUE(shows({text_at(5, 24, "00013")}));
    key("F3");
    ASSERT_TRUE(shows({text_at(15, 33, "Enter file name")}));
    keys("theirs");
    key("Enter");
    EXPECT_TRUE(shows({text_at(4, 33, "Edit - {theirs}"), text_at(5, 24, "*****")}));
    key("F6");
    EXPECT_TRUE(shows({text_at(6, 18, "Security Code Mismatch !")}));
    key("Space");
    EXPECT_TRUE(shows({text_at(24, 3, FORM_HELP)}));
    key("F3");
    ASSERT_TRUE(shows({text_at(15, 33, "Enter file name")}));
    keys("fresh");
    key("Enter");
    EXPECT_TRUE(shows({text_at(4, 33, "Edit - {fresh}"), text_at(5, 24, "24680")}));
    key("F6");
    EXPECT_TRUE(shows({done_row("Pager programmed")}));
    key("Esc");
    EXPECT_TRUE(shows({text_at(24, 21, MENU_HELP)}));
    // The record of the first start was saved, with the code typed into it.
    EXPECT_NE(read_file("data/default.dat").find("\tsecurity_code=00013\r\n"), std::string::npos);
    key("Esc");
    EXPECT_EQ(exit_status(), 0);
}

} // namespace
