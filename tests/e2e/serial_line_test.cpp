// The real program on the real serial path: the setup screen puts the
// programmer on COM2, which is a pseudo-terminal to the standalone
// programmer, and the form reads and programs the pager through it while
// the message window shows how far the exchange has got.
#include "tests/e2e/norvak_screen.h"
#include "tests/support/sim_process.h"

namespace {

class SerialLine : public NorvakScreen {
  protected:
    SIMULATOR sim;
    // The bar after the message on row 6, up to column 52: part done (0xDB)
    // and part to go (0xB0) while the exchange is under way.
    bool bar_part_done(int from) const {
        std::string bar = text(6, from, 53 - from);
        return bar.find('\xDB') != std::string::npos && bar.find('\xB0') != std::string::npos;
    }
};

TEST_F(SerialLine, SetupPortThenReadAndProgramThroughAPseudoTerminal) {
    write_file("setup.dat",
               "begin setup\r\n\tsecurity_code=12345\r\n\tio_port=COM1\r\nend setup;\r\n");
    write_file("pager.img", sample_pager_file());
    ASSERT_TRUE(sim.start({"--pager", (dir / "pager.img").string()}));
    ASSERT_TRUE(
        start(80, 24,
              {"NORVAK_COM1=" + (dir / "nothing-here").string(), "NORVAK_COM2=" + sim.path}) &&
        wait_text(24, 30, "Any Key to continue."));
    key("Space");
    key("Right");
    key("Enter");
    ASSERT_TRUE(shows({text_at(7, 38, "SETUP"), attr_at(8, 35, 5, 0x70)}));
    key("Down");
    key("Space");
    ASSERT_TRUE(shows({text_at(9, 35, "COM2")}));
    key("Esc");
    ASSERT_TRUE(shows({attr_at(2, 11, 5, 0x70)}));
    key("Left");
    key("Enter");
    ASSERT_TRUE(shows({text_at(4, 32, "Edit - {default}"), text_at(5, 24, "*****")}));

    key("F5");
    EXPECT_TRUE(shows({text_at(6, 18, "Reading Pager ..."), text_at(24, 33, "Any Key To Exit")}));
    EXPECT_TRUE(wait_until([&] { return bar_part_done(36); }, 10000)) << "no progress shown";
    EXPECT_TRUE(shows(
        {text_at(5, 24, "12345"), text_at(7, 12, "NORVAK VEM  "), text_at(11, 21, "1234567")}));

    key("Right");
    key("Right");
    keys("Line");
    key("F6");
    // The read goes over the record default.dat, kept first.
    EXPECT_TRUE(shows({text_at(6, 18, "Old Record Kept In data/reads As")}));
    key("Space");
    EXPECT_TRUE(shows({text_at(6, 18, "Programming Pager ...")}));
    EXPECT_TRUE(wait_until([&] { return bar_part_done(40); }, 10000)) << "no progress shown";
    ASSERT_TRUE(wait_until(
        [&] {
            std::string image = read_file("pager.img");
            return image.size() == 128 && image.substr(24, 12) == "Line        ";
        },
        10000));
    EXPECT_TRUE(shows({done_row("Pager programmed")}));
    key("Esc");
    key("Esc");
    EXPECT_EQ(exit_status(), 0);
    EXPECT_TRUE(restored());
}

} // namespace
