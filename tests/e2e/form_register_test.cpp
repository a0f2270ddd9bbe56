// The register on the form in a real terminal: F7 for a second pager after
// F6 for the first asks whether it is the same pager and sends nothing
// unless told so; a register that cannot be opened programs nothing and
// says why when the program ends.
#include "tests/e2e/norvak_screen.h"

#include <filesystem>

namespace {

class FormRegister : public NorvakScreen {
  protected:
    void SetUp() override {
        NorvakScreen::SetUp();
        write_file("data/default.dat", "begin edit\r\n\tsecurity_code=58316\r\n"
                                       "\tcapcode[0]=[1300000][\xFB][ON ][OFF][OFF][OFF]\r\n"
                                       "end edit;\r\n");
        std::filesystem::remove(dir / "pager.img");
    }
    bool pager_in() const { return std::filesystem::exists(dir / "pager.img"); }
    // The pager in the programmer taken out: the next exchange finds a new
    // one in its place.
    void take_out(const std::string &name) {
        std::filesystem::rename(dir / "pager.img", dir / name);
    }
};

TEST_F(FormRegister, F7ForASecondPagerAsksAndSendsNothingUnlessTold) {
    ASSERT_TRUE(start_at_form({"NORVAK_COM1=sim:pager.img", "NORVAK_REGISTER"}));
    ASSERT_TRUE(shows({text_at(11, 21, "1300000")}));
    key("F6");
    ASSERT_TRUE(shows({done_row("Pager programmed")}));
    take_out("pager1.img");
    const int bells = this->bells();
    key("F7");
    ASSERT_TRUE(
        shows({text_at(6, 18, "Capcode 1300000 Is Pager "), text_at(7, 18, "Programmed 20"),
               text_at(8, 18, "Is It The Pager In The Programmer ?"), attr_at(8, 18, 35, 0x0E)}));
    EXPECT_GT(this->bells(), bells);
    key("n");
    ASSERT_TRUE(shows({text_at(24, 3, FORM_HELP), text_at(11, 21, "1300000")}));
    EXPECT_FALSE(pager_in()); // no exchange: the programmer never saw the new pager
    key("F7");
    ASSERT_TRUE(shows({text_at(8, 18, "Is It The Pager In The Programmer ?")}));
    key("Y");
    ASSERT_TRUE(shows({text_at(11, 21, "1300008")}));
    EXPECT_TRUE(pager_in());
    key("Esc");
    EXPECT_TRUE(shows({text_at(24, 21, MENU_HELP)}));
    key("Esc");
    EXPECT_EQ(exit_status(), 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "data/register.db"));
}

TEST_F(FormRegister, RegisterThatCannotBeOpenedIsToldAndProgramsNothing) {
    write_file("data/notes.db", "not a register\n");
    ASSERT_TRUE(start_at_form({"NORVAK_COM1=sim:pager.img", "NORVAK_REGISTER=data/notes.db"}));
    key("F6");
    ASSERT_TRUE(shows({text_at(6, 18, "Register Not Open !")}));
    key("Space");
    ASSERT_TRUE(shows({text_at(24, 3, FORM_HELP)}));
    EXPECT_FALSE(pager_in());
    key("Esc");
    EXPECT_TRUE(shows({text_at(24, 21, MENU_HELP)}));
    key("Esc");
    EXPECT_EQ(exit_status(), 0);
    EXPECT_NE(output().find("norvak: the register could not be used ("), std::string::npos);
    EXPECT_NE(output().find("notes.db"), std::string::npos);
    EXPECT_EQ(read_file("data/notes.db"), "not a register\n");
}

} // namespace
