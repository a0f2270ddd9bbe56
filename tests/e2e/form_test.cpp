// The editor form of the real program in a real terminal: opened from the
// main menu, edited, saved under a new name, and a pager read and programmed
// through the built-in programmer, whose pager lives in a file.
#include "tests/e2e/norvak_screen.h"
#include "tests/support/sim_process.h"

namespace {

class EditForm : public NorvakScreen {
  protected:
    // The main menu's Edit item, Enter: the form on the current record.
    bool open_form() {
        if (!start_at_main_menu()) return false;
        key("Enter");
        return shows({text_at(4, 32, "Edit - {default}"), attr_at(4, 32, 16, 0x0E),
                      text_at(24, 3, FORM_HELP), attr_at(5, 24, 5, 0x70)});
    }
};

TEST_F(EditForm, EditSaveUnderANewNameAndLeave) {
    ASSERT_TRUE(open_form());
    EXPECT_TRUE(shows({text_at(5, 8, " Security Code [58316]             Frequency [        ] mhz"),
                       text_at(11, 9, "CAPCODE 1: [0000008][0]"), attr_at(11, 30, 1, 0x0E),
                       text_at(6, 7, "\xCC\xCDTURN\xCDON\xCDMESSAGE\xCD")}));
    key("Right");
    key("Right");
    keys("Hi");
    EXPECT_TRUE(shows({text_at(7, 12, "Hi          "), attr_at(7, 12, 2, 0x70)}));
    key("F4");
    ASSERT_TRUE(shows({text_at(15, 33, "Enter file name"), text_at(16, 18, "default")}));
    keys("site");
    key("Enter");
    EXPECT_TRUE(shows(
        {text_at(4, 34, "Edit - {site}"), text_at(24, 3, FORM_HELP), attr_at(7, 12, 2, 0x70)}));
    EXPECT_EQ(read_file("data/site.dat"),
              "begin edit\r\n\tsecurity_code=58316\r\n\tfrequency=\r\n"
              "\tturn_on_message[0]=[Hi          ]\r\n\tturn_on_message[1]=[NORVAK      ]\r\n"
              "\tturn_on_message[2]=[NORVAK      ]\r\n\tuser_message[0]=[home    ]\r\n"
              "\tuser_message[1]=[home    ]\r\n\tuser_message[2]=[home    ]\r\n"
              "\tuser_message[3]=[home    ]\r\n\tuser_message[4]=[home    ]\r\n"
              "\tcapcode[0]=[0000008][ ][OFF][OFF][OFF][OFF]\r\n"
              "\tcapcode[1]=[0000008][ ][OFF][OFF][OFF][OFF]\r\n"
              "\tcapcode[2]=[0000008][ ][OFF][OFF][OFF][OFF]\r\n"
              "\tcapcode[3]=[0000008][ ][OFF][OFF][OFF][OFF]\r\n"
              "\tcapcode[4]=[0000008][ ][OFF][OFF][OFF][OFF]\r\n"
              "\tcapcode[5]=[0000008][ ][OFF][OFF][OFF][OFF]\r\n"
              "\toor_indicator=ON \r\n\terror_indicator=ON \r\n\tpocsag_baud=1200\r\n"
              "\tnumber_of_beep=NORMAL\r\n\tpocsag_logic=NORMAL  \r\n\talarm_time=10\r\n"
              "\tuser_msg_code= \r\nend edit;\r\n");
    // Saved and unchanged since: leaving writes nothing more.
    key("Esc");
    EXPECT_TRUE(shows({text_at(24, 21, MENU_HELP), attr_at(2, 4, 4, 0x70),
                       text_at(11, 9, std::string(23, ' '))}));
    EXPECT_FALSE(std::filesystem::exists(dir / "data/site.old"));
    EXPECT_EQ(read_file("data/default.dat"),
              "begin edit\r\n\tsecurity_code=58316\r\nend edit;\r\n");
    key("Esc");
    EXPECT_EQ(exit_status(), 0);
    EXPECT_TRUE(restored());
}

// The pager in the file was set up with this operator's code.
TEST_F(EditForm, ReadProgramAndReadThePagerInAFile) {
    write_file("setup.dat",
               "begin setup\r\n\tsecurity_code=12345\r\n\tio_port=COM1\r\nend setup;\r\n");
    write_file("pager.img", sample_pager_file());
    ASSERT_TRUE(start(80, 24, {"NORVAK_COM1=sim:pager.img"}) &&
                wait_text(24, 30, "Any Key to continue."));
    key("Space");
    key("Enter");
    ASSERT_TRUE(shows({text_at(24, 3, FORM_HELP), text_at(5, 24, "*****")}));
    key("F5");
    // The message window stands over the form while the read runs.
    EXPECT_TRUE(shows({text_at(6, 18, "Reading Pager ..."), attr_at(6, 18, 17, 0x0E),
                       text_at(24, 33, "Any Key To Exit")}));
    EXPECT_TRUE(shows({text_at(5, 24, "12345"), text_at(7, 12, "NORVAK VEM  "),
                       text_at(11, 21, "1234567"), text_at(16, 21, "1234607"), text_at(11, 30, "7"),
                       done_row("Pager read"), attr_at(5, 24, 5, 0x70)}));
    key("Right");
    EXPECT_TRUE(shows({text_at(24, 3, FORM_HELP)})); // until the next key
    key("Right");
    keys("Hi");
    key("F6");
    // The read is saved over the record default.dat first: the record as it
    // was is kept beside the read, and the window says where.
    EXPECT_TRUE(shows({text_at(6, 18, "Old Record Kept In data/reads As")}));
    const std::string kept = "data/reads/" + text(7, 18, 23);
    EXPECT_EQ(read_file(kept), "begin edit\r\n\tsecurity_code=58316\r\nend edit;\r\n") << kept;
    key("Space");
    EXPECT_TRUE(shows({text_at(6, 18, "Programming Pager ...")}));
    // Saved first, then programmed: the pager's file holds the message.
    ASSERT_TRUE(wait_until(
        [&] {
            std::string image = read_file("pager.img");
            return image.size() == 128 && image.substr(24, 12) == "Hi          ";
        },
        10000));
    EXPECT_NE(read_file("data/default.dat").find("\tturn_on_message[0]=[Hi          ]\r\n"),
              std::string::npos);
    EXPECT_NE(read_file("data/default.dat").find("\tsecurity_code=12345\r\n"), std::string::npos);
    EXPECT_TRUE(shows({done_row("Pager programmed")}));
    // A changed record is saved before the pager replaces it.
    key("Down");
    keys("xyz");
    EXPECT_TRUE(shows({text_at(9, 12, "xyz     ")}));
    key("F5");
    EXPECT_TRUE(shows(
        {text_at(9, 12, "CALL HOM"), text_at(7, 12, "Hi          "), done_row("Pager read")}));
    EXPECT_NE(read_file("data/default.dat").find("\tuser_message[0]=[xyz     ]\r\n"),
              std::string::npos);
    key("Esc");
    EXPECT_TRUE(shows({text_at(24, 21, MENU_HELP)}));
    key("Esc");
    EXPECT_EQ(exit_status(), 0);
    EXPECT_TRUE(restored());
}

// A key during a programming ends it; that key is used up by ending it, so
// the failure stays with its second line until the next key, which only
// closes it: the field under the highlight never sees either key.
TEST_F(EditForm, AFailedProgrammingStaysUntilTheNextKey) {
    ASSERT_TRUE(start(80, 24, {"NORVAK_COM1=sim"}) && wait_text(24, 30, "Any Key to continue."));
    key("Space");
    key("Enter");
    ASSERT_TRUE(shows({text_at(4, 32, "Edit - {default}")}));
    key("Right");
    key("Right"); // turn-on message 1, which takes letters
    key("F6");
    // Under way, past the greeting: the bar has its first full block.
    ASSERT_TRUE(wait_until([&] { return text(6, 40, 13).find('\xDB') != std::string::npos; }))
        << dump();
    key("z");
    const std::string partly = "Pager Partly Set ? Program Again !";
    EXPECT_TRUE(shows({text_at(6, 18, "Write Error"), attr_at(6, 18, 11, 0x0E),
                       text_at(7, 15, "\xBA  " + partly), attr_at(7, 18, 34, 0x0E),
                       text_at(8, 15, "\xC8" + std::string(39, '\xCD') + "\xBC"),
                       attr_at(8, 15, 41, 0x0C), text_at(24, 33, "Any Key To Exit")}));
    key("y");
    EXPECT_TRUE(shows({text_at(24, 3, FORM_HELP), text_at(8, 7, "\xCC\xCDUSER")}));
    key("Down");
    EXPECT_TRUE(shows({attr_at(9, 12, 4, 0x70), text_at(7, 12, "NORVAK      ")}));
    key("Esc");
    EXPECT_TRUE(shows({text_at(24, 21, MENU_HELP)}));
    key("Esc");
    EXPECT_EQ(exit_status(), 0);
}

// The file-name prompt lists the records that begin with what is typed, Tab
// completes as far as they agree, and Esc gives back the form as it was.
TEST_F(EditForm, PromptListsTheRecordsAndTabCompletes) {
    for (const char *name : {"unit1", "unit2", "alpha"})
        write_file(std::string("data/") + name + ".dat",
                   "begin edit\r\n\tsecurity_code=58316\r\nend edit;\r\n");
    write_file("data/notes.txt", "not a record\r\n");
    ASSERT_TRUE(open_form());
    const std::string form = screen_shot();
    auto list_of = [&](const std::string &names) {
        return LOOKS{
            text_at(18, 15, "\xDA" + std::string(49, '\xC4') + "\xBF"),
            text_at(19, 15, "\xB3  " + names + std::string(46 - names.size(), ' ') + " \xB3"),
            attr_at(19, 18, int(names.size()), 0x0F),
            text_at(20, 15, "\xC0" + std::string(49, '\xC4') + "\xD9"),
            attr_at(18, 15, 51, 0x0E),
            text_at(24, 32, "Return to accept")};
    };
    key("F3");
    EXPECT_TRUE(shows(list_of("alpha    default  unit1    unit2")));
    keys("u");
    EXPECT_TRUE(shows(list_of("unit1  unit2")));
    key("Tab");
    EXPECT_TRUE(shows({text_at(16, 18, "unit ")}));
    keys("x");
    EXPECT_TRUE(shows({text_at(16, 18, "unitx "), text_at(18, 10, "OUT OF RANGE [ON ]")}));
    key("Esc");
    EXPECT_TRUE(wait_until([&] { return screen_shot() == form; })) << dump();
    key("F4");
    keys("un");
    key("Tab");
    EXPECT_TRUE(shows({text_at(16, 18, "unit ")}));
    keys("2");
    EXPECT_TRUE(shows(list_of("unit2")));
    key("Enter");
    EXPECT_TRUE(shows({text_at(4, 33, "Edit - {unit2}"), text_at(24, 3, FORM_HELP)}));
    key("Esc");
    EXPECT_TRUE(shows({text_at(24, 21, MENU_HELP)}));
    key("Esc");
    EXPECT_EQ(exit_status(), 0);
}

} // namespace

namespace {

// Two programs on one folder, each with the form on `default`: each changes
// another field and leaves. The second is told that the record changed on
// disk and writes nothing over the first's change; a second Esc leaves.
TEST_F(EditForm, TwoProgramsOnOneRecordNeverWriteOverEachOther) {
    ASSERT_TRUE(open_form());
    Terminal other;
    ASSERT_TRUE(other.start({program}, dir.string(), {}, 80, 24));
    ASSERT_TRUE(other.wait_text(24, 30, "Any Key to continue."));
    other.key("Space");
    ASSERT_TRUE(other.wait_text(24, 21, MENU_HELP));
    other.key("Enter");
    ASSERT_TRUE(other.wait_text(4, 32, "Edit - {default}"));

    key("Down"); // turn-on message 1
    keys("Mine");
    ASSERT_TRUE(shows({text_at(7, 12, "Mine        ")}));
    key("Esc");
    ASSERT_TRUE(shows({text_at(24, 21, MENU_HELP)}));
    std::string first = read_file("data/default.dat");
    EXPECT_NE(first.find("turn_on_message[0]=[Mine        ]"), std::string::npos) << first;

    other.key("Down");
    other.key("Down"); // user message 1
    other.keys("Yours");
    ASSERT_TRUE(other.wait_text(9, 12, "Yours   "));
    other.key("Esc");
    EXPECT_TRUE(other.wait_text(6, 18, "Record Changed On Disk !")) << other.dump();
    other.key("Space"); // the message goes; the form stays with its change
    EXPECT_TRUE(
        other.wait_until([&] { return other.text(6, 18, 24) != "Record Changed On Disk !"; }, 5000))
        << other.dump();
    EXPECT_TRUE(other.wait_text(9, 12, "Yours   ")) << other.dump();
    EXPECT_EQ(read_file("data/default.dat"), first);
    // The second Esc tries once more, tells it again and leaves without saving.
    other.key("Esc");
    EXPECT_TRUE(other.wait_text(6, 18, "Record Changed On Disk !")) << other.dump();
    other.key("Space");
    EXPECT_TRUE(other.wait_text(24, 21, MENU_HELP)) << other.dump();
    EXPECT_EQ(read_file("data/default.dat"), first);
    other.key("Esc");
    other.stop();
    EXPECT_EQ(other.take_errors(), "");
}

} // namespace

namespace {

// A programmer's port that is not there: F5 ends at once with Port Not
// Responding, and the reason stands under it until the key.
TEST_F(EditForm, MissingPortIsToldAtOnceWithItsReason) {
    ASSERT_TRUE(start(80, 24, {"NORVAK_COM1=/nonexistent/ttyQ"}));
    ASSERT_TRUE(wait_text(24, 30, "Any Key to continue."));
    key("Space");
    ASSERT_TRUE(shows({text_at(24, 21, MENU_HELP)}));
    key("Enter");
    ASSERT_TRUE(shows({text_at(4, 32, "Edit - {default}")}));
    key("F5");
    EXPECT_TRUE(
        shows({text_at(6, 18, "Port Not Responding"), text_at(7, 18, "no such device")}, 2000));
    key("Space");
    EXPECT_TRUE(shows({text_at(24, 3, FORM_HELP)}));
}

} // namespace
