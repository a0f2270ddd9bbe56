// F7 in a real terminal: three pagers of the built-in programmer programmed
// one after another, the form moving the capcode on after each, and each
// pager read back.
#include "tests/e2e/norvak_screen.h"

#include <filesystem>

namespace {

class NextPager : public NorvakScreen {
  protected:
    // The pager in the programmer taken out and kept as `name`; the next
    // exchange finds a new pager in its place.
    void take_out(const std::string &name) {
        std::filesystem::rename(dir / "pager.img", dir / name);
    }
    // "Pager programmed HH:MM:SS, next capcode NNNNNNN", centred on row 24.
    LOOK told_next(const std::string &capcode) const {
        const int col = 40 - int(sizeof "Pager programmed 99:99:99, next capcode 9999999" - 1) / 2;
        return text_at(24, col + 25, ", next capcode " + capcode);
    }
    void put_in(const std::string &name) {
        std::filesystem::copy_file(dir / name, dir / "pager.img",
                                   std::filesystem::copy_options::overwrite_existing);
    }
};

TEST_F(NextPager, F7ThreeTimesGivesThreePagersTheirOwnCapcodes) {
    std::filesystem::remove(dir / "setup.dat");
    std::filesystem::remove(dir / "data" / "default.dat");
    std::filesystem::remove(dir / "pager.img");
    ASSERT_TRUE(start_at_form({"NORVAK_COM1=sim:pager.img"}));
    const char *const NEXT[3] = {"0000016", "0000024", "0000032"};
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        key("F7");
        ASSERT_TRUE(shows({told_next(NEXT[n]), text_at(11, 21, NEXT[n])}));
        take_out("pager" + std::to_string(n + 1) + ".img");
    }
    // Each pager read back holds the capcode it was given.
    const char *const GIVEN[3] = {"0000008", "0000016", "0000024"};
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        put_in("pager" + std::to_string(n + 1) + ".img");
        key("Right");
        key("F5");
        ASSERT_TRUE(shows({done_row("Pager read"), text_at(11, 21, GIVEN[n])}));
    }
    key("Esc");
    EXPECT_TRUE(shows({text_at(24, 21, MENU_HELP)}));
    key("Esc");
    EXPECT_EQ(exit_status(), 0);
}

// A read is no record: F7 after F5 is refused, twice, and the record stays
// as it was on disk; loaded again with F3, it is programmed and moved on.
TEST_F(NextPager, F7AfterAReadIsRefusedUntilARecordIsLoaded) {
    write_file("data/default.dat", "begin edit\r\n\tsecurity_code=58316\r\n"
                                   "\tcapcode[0]=[0000200]\r\nend edit;\r\n");
    const std::string record = read_file("data/default.dat");
    std::filesystem::remove(dir / "pager.img");
    ASSERT_TRUE(start_at_form({"NORVAK_COM1=sim:pager.img"}));
    ASSERT_TRUE(shows({text_at(11, 21, "0000200")}));
    key("F5");
    ASSERT_TRUE(shows({done_row("Pager read"), text_at(11, 21, "0000008")}));
    for (int n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        key("F7");
        ASSERT_TRUE(shows({text_at(6, 18, "F7 Programs A Record, Not A Read !"),
                           text_at(7, 18, "Save It With F4 Or Load With F3")}));
        key("Space");
        ASSERT_TRUE(shows({text_at(24, 3, FORM_HELP), text_at(11, 21, "0000008")}));
    }
    EXPECT_EQ(read_file("data/default.dat"), record);
    EXPECT_FALSE(std::filesystem::exists(dir / "data/default.old"));
    key("F3");
    ASSERT_TRUE(shows({text_at(15, 33, "Enter file name")}));
    key("Enter");
    ASSERT_TRUE(shows({text_at(11, 21, "0000200")}));
    key("F7");
    ASSERT_TRUE(shows({told_next("0000208"), text_at(11, 21, "0000208")}));
    EXPECT_EQ(read_file("data/default.old"), record);
    key("Esc");
    EXPECT_TRUE(shows({text_at(24, 21, MENU_HELP)}));
    key("Esc");
    EXPECT_EQ(exit_status(), 0);
}

} // namespace
