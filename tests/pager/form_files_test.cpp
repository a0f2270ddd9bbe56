// Load (F3), save (F4) and the saves on leaving, with the record files on disk
// byte for byte; saves that fail; a configuration of another operator; record
// files edited by hand.
#include "form_fixture.h"

#include <filesystem>

namespace {

const std::string HI =
    with_line(default_file(), "turn_on_message[0]", "turn_on_message[0]=[Hi          ]");

// Keys that type Hi into the first turn-on message.
const std::string TYPE_HI = to_field(2) + "Hi";

// The data folder becomes a file: no record can be saved any more.
void break_the_disk() {
    std::filesystem::remove_all("data");
    std::ofstream("data") << "";
}
void mend_the_disk() {
    std::filesystem::remove("data");
    std::filesystem::create_directory("data");
}

bool prompt_shown() {
    return screen_text(15, 33, 15) == "Enter file name";
}

TEST_F(Form, SaveUnderANewNameThenAgain) {
    play({{TYPE_HI + pc::F4,
           [&] {
               EXPECT_TRUE(prompt_shown());
               EXPECT_EQ(screen_text(16, 18, 8), "default ");
           }},
          {"site1\r",
           [&] {
               EXPECT_EQ(dat("site1"), HI);
               EXPECT_FALSE(exists("data/site1.old"));
               EXPECT_EQ(listing("data"), "site1.dat");
               // The first save of a name has no older version to keep.
               EXPECT_EQ(tones(), 1u);
               EXPECT_EQ(screen_text(4, 32, 16), "\xCD"
                                                 "Edit - {site1}\xCD");
               EXPECT_EQ(DATA_STATUS, 0);
               EXPECT_EQ(highlighted(), 2);
               EXPECT_EQ(field(2), "Hi          ");
               EXPECT_STREQ(file_name, "site1");
           }},
          // Saved again under the offered name, changed or not.
          {pc::F4 + "\r", [&] {
               EXPECT_EQ(dat("site1"), HI);
               EXPECT_EQ(old("site1"), HI);
               EXPECT_EQ(tones(), 1u);
           }}});
    // Nothing changed since: leaving saves nothing more.
    EXPECT_EQ(listing("data"), "site1.dat site1.old");
}

TEST_F(Form, CancelledSaveKeepsTheMarkAndLeavingSaves) {
    play({{TYPE_HI + pc::F4 + "zz" + pc::ESC, [&] {
               EXPECT_FALSE(exists("data/default.dat"));
               EXPECT_FALSE(exists("data/zz.dat"));
               EXPECT_EQ(DATA_STATUS, 1);
               EXPECT_EQ(title().find("Edit - {default}"), 24u);
           }}});
    EXPECT_EQ(dat("default"), HI);
    EXPECT_EQ(listing("data"), "default.dat");
}

// Typing a name into the prompt is no edit of the record.
TEST_F(Form, PromptTypingIsNoEdit) {
    play({{pc::F4 + "zz" + pc::ESC, [&] { EXPECT_EQ(DATA_STATUS, 0); }}});
    EXPECT_FALSE(exists("data"));
}

TEST_F(Form, LoadSavesTheChangedRecordFirst) {
    put("data/default.dat", default_file());
    put_record("other", "\tsecurity_code=58316\n\tpocsag_logic=INVERTED\n");
    const std::string other = dat("other");
    load_record("default");
    const std::string changed = with_line(default_file(), "user_msg_code", "user_msg_code=U");
    play({{to_field(52) + "U" + pc::F3,
           [&] {
               EXPECT_TRUE(prompt_shown());
               EXPECT_EQ(dat("default"), changed);
               EXPECT_EQ(old("default"), default_file());
           }},
          {std::string(7, '\b') + "other\r", [&] {
               EXPECT_EQ(field(50), "INVERTED");
               EXPECT_EQ(field(52), " ");
               EXPECT_EQ(title().find("Edit - {other}"), 25u);
               EXPECT_EQ(DATA_STATUS, 0);
               EXPECT_EQ(highlighted(), 52);
           }}});
    // The loaded record was not changed: it is not written again, and its
    // backup is not lost.
    EXPECT_EQ(dat("other"), other);
    EXPECT_EQ(listing("data"), "default.dat default.old other.dat");
}

TEST_F(Form, CancelledLoadHasSavedAndCleared) {
    put("data/default.dat", default_file());
    load_record("default");
    play({{TYPE_HI + pc::F3 + pc::ESC, [&] {
               EXPECT_EQ(dat("default"), HI);
               EXPECT_EQ(DATA_STATUS, 0);
               EXPECT_EQ(field(2), "Hi          ");
               EXPECT_STREQ(file_name, "default");
           }}});
    EXPECT_EQ(old("default"), default_file());
}

TEST_F(Form, LoadOfAMissingFileGivesTheDefaultsUnderTheNewName) {
    put_record("default", "\tsecurity_code=58316\n\tpocsag_baud=2400\n");
    load_record("default");
    play({{pc::F3 + "nofile\r", [&] {
               EXPECT_EQ(field(48), "1200");
               EXPECT_EQ(title().find("Edit - {nofile}"), 25u);
               EXPECT_EQ(tones(), 1u);
           }}});
    EXPECT_EQ(listing("data"), "default.dat");
}

// A record not on disk yet is made by this operator, whatever their code: it
// takes the setup's, takes digits and is programmed. One on disk keeps its
// own, and so does one that cannot be read: another operator's stays masked.
TEST_F(Form, NewRecordTakesTheSetupsCode) {
    std::strcpy(printer_info.security_code, "24680");
    put_record("theirs", "\tsecurity_code=58316\n");
    put_record("mine", "\tsecurity_code=24680\n\tpocsag_baud=2400\n");
    std::filesystem::create_directory("data/odd.dat"); // no record can be read there
    load_record("default");                            // the first start: no record yet
    play({{"",
           [&] {
               EXPECT_EQ(field(0), "24680");
               EXPECT_EQ(MY_PAGER, 1);
           }},
          {"13579", [&] { EXPECT_EQ(field(0), "13579"); }},
          {pc::F3 + "\r", [&] { EXPECT_EQ(field(0), "*****"); }}, // saved with that code
          {pc::F3 + "theirs\r", [&] { EXPECT_EQ(field(0), "*****"); }},
          {pc::F3 + "odd\r", [&] { EXPECT_EQ(field(0), "*****"); }},
          {pc::F3 + "mine\r",
           [&] {
               EXPECT_EQ(field(0), "24680");
               EXPECT_EQ(field(48), "2400");
           }},
          {pc::F3 + "fresh\r",
           [&] {
               EXPECT_EQ(title().find("Edit - {fresh}"), 25u);
               EXPECT_EQ(field(0), "24680");
               EXPECT_EQ(field(48), "1200");
               EXPECT_EQ(MY_PAGER, 1);
           }},
          {pc::F6, [&] {
               EXPECT_TRUE(pager().written);
               EXPECT_EQ(pager().memory[100] * 65536 + pager().memory[101] * 256 +
                             pager().memory[102],
                         24680);
           }}});
    EXPECT_EQ(dat("default"), with_line(default_file(), "security_code", "security_code=13579"));
    EXPECT_FALSE(exists("data/fresh.dat")); // nothing changed in it
}

// An accepted empty name would name data\.dat: refused as a cancel.
TEST_F(Form, EmptyNameIsNoName) {
    const std::string empty = std::string(7, '\b') + "\r";
    play({{TYPE_HI + pc::F4 + empty,
           [&] {
               EXPECT_EQ(tones(), 1u);
               EXPECT_FALSE(exists("data"));
               EXPECT_EQ(DATA_STATUS, 1);
           }},
          {pc::F3 + empty, [&] {
               // The changed record was saved before the prompt.
               EXPECT_EQ(dat("default"), HI);
               EXPECT_EQ(tones(), 3u); // a first save of default, the empty name
               EXPECT_STREQ(file_name, "default");
               EXPECT_EQ(title().find("Edit - {default}"), 24u);
               EXPECT_EQ(DATA_STATUS, 0);
           }}});
    EXPECT_EQ(listing("data"), "default.dat");
}

// "Edit - {" and "}" around 40 characters: the whole name, centred.
TEST_F(Form, LongestNameShownWholeInTheTitle) {
    const std::string name = std::string(20, 'N') + std::string(20, '7');
    play({{pc::F4 + name + "\r", [&] {
               EXPECT_EQ(screen_text(4, 15, 51), "\xCD"
                                                 "Edit - {" +
                                                     name + "}\xCD");
               EXPECT_EQ(screen_attr(4, 16), 0x0E);
           }}});
    // The record unchanged, as it stands.
    write_pager("reference");
    EXPECT_EQ(dat(name), dat("reference"));
}

TEST_F(Form, EscStaysOnTheFormAfterAFailedSave) {
    play({{TYPE_HI, break_the_disk},
          {pc::ESC,
           [&] {
               EXPECT_EQ(tones(), 1u);
               EXPECT_EQ(title().find("Edit - {default}"), 24u);
               EXPECT_EQ(DATA_STATUS, 1);
           }},
          // Another key in between: the next Esc tries again and stays.
          {pc::RIGHT + pc::ESC,
           [&] {
               EXPECT_EQ(tones(), 2u);
               EXPECT_EQ(highlighted(), 3);
           }},
          // Saved under another name once the disk is back.
          {"", mend_the_disk},
          {pc::F4 + "elsewhere\r", [&] {
               EXPECT_EQ(dat("elsewhere"), HI);
               EXPECT_EQ(DATA_STATUS, 0);
           }}});
}

TEST_F(Form, SecondEscLeavesAfterAFailedSave) {
    play({{TYPE_HI, break_the_disk}, {pc::ESC, [] { EXPECT_EQ(DATA_STATUS, 1); }}});
    // The second Esc tried once more before it left.
    EXPECT_EQ(tones(), 2u);
}

TEST_F(Form, NothingIsLoadedOrReadOverARecordThatCouldNotBeSaved) {
    play({{TYPE_HI, break_the_disk},
          {pc::F3,
           [&] {
               EXPECT_FALSE(prompt_shown());
               EXPECT_EQ(tones(), 1u);
               EXPECT_EQ(DATA_STATUS, 1);
           }},
          {pc::F5,
           [&] {
               EXPECT_TRUE(pager().heard.empty());
               EXPECT_EQ(tones(), 2u);
               EXPECT_EQ(field(2), "Hi          ");
               EXPECT_EQ(DATA_STATUS, 1);
           }},
          {pc::F4 + "newname\r",
           [&] {
               EXPECT_EQ(tones(), 3u);
               EXPECT_STREQ(file_name, "default");
               EXPECT_EQ(title().find("Edit - {default}"), 24u);
               EXPECT_EQ(DATA_STATUS, 1);
           }},
          {"", mend_the_disk}});
    EXPECT_EQ(dat("default"), HI);
    EXPECT_EQ(listing("data"), "default.dat");
}

TEST_F(Form, ForeignConfigurationIsMaskedAndNeverProgrammed) {
    put("data/default.dat", with_line(default_file(), "security_code", "security_code=12345"));
    load_record("default");
    play({{"",
           [&] {
               EXPECT_EQ(field(0), "*****");
               EXPECT_EQ(MY_PAGER, 0);
           }},
          {"123" + pc::INS,
           [&] {
               EXPECT_EQ(tones(), 4u);
               EXPECT_EQ(field(0), "*****");
               EXPECT_EQ(DATA_STATUS, 0);
           }},
          {to_field(2) + "Hi" + pc::F6, [&] {
               EXPECT_EQ(screen_text(6, 18, 24), "Security Code Mismatch !");
               EXPECT_EQ(tones(), 5u);
               EXPECT_TRUE(pager().heard.empty());
               // The edits are kept: leaving saves them.
               EXPECT_EQ(DATA_STATUS, 1);
               EXPECT_EQ(dat("default"),
                         with_line(default_file(), "security_code", "security_code=12345"));
           }}});
    EXPECT_EQ(dat("default"), with_line(HI, "security_code", "security_code=12345"));
    EXPECT_TRUE(pager().heard.empty());
}

// A code other than the setup's takes effect at the next save.
TEST_F(Form, SavedWithAnotherCodeTheRecordIsNoLongerOwn) {
    play({{"11111", [&] { EXPECT_EQ(field(0), "11111"); }}, {pc::F4 + "\r", [&] {
                                                                 EXPECT_EQ(field(0), "*****");
                                                                 EXPECT_EQ(MY_PAGER, 0);
                                                             }}});
    EXPECT_EQ(dat("default"), with_line(default_file(), "security_code", "security_code=11111"));
}

struct HAND_EDITED {
    const char *name;
    std::string keys;
    std::string shown;
    std::string saved; // the oor_indicator line after leaving
};

void PrintTo(const HAND_EDITED &h, std::ostream *os) {
    *os << h.name;
}

class HandEditedRange : public Form, public ::testing::WithParamInterface<HAND_EDITED> {};

// One character more than the field holds: shown cut, kept unless changed.
TEST_P(HandEditedRange, OutOfRangeOfFourCharacters) {
    const HAND_EDITED &h = GetParam();
    put_record("default", "\tsecurity_code=58316\n\toor_indicator=OFFX\n");
    load_record("default");
    play({{"",
           [&] {
               EXPECT_EQ(field(46), "OFF");
               EXPECT_EQ(field_text(46), "OFF");
               EXPECT_EQ(screen_text(18, 27, 1), "]");
           }},
          {h.keys, [&] { EXPECT_EQ(field(46), h.shown); }}});
    EXPECT_NE(dat("default").find("\toor_indicator=" + h.saved + "\r\n"), std::string::npos);
    EXPECT_EQ(field_text(47), "ON ");
}

INSTANTIATE_TEST_SUITE_P(Cases, HandEditedRange,
                         ::testing::Values(HAND_EDITED{"OtherEdit", TYPE_HI, "OFF", "OFFX"},
                                           HAND_EDITED{"Changed", to_field(46) + " ", "ON ", "ON "},
                                           HAND_EDITED{"ChangedBack", to_field(46) + "  ", "OFF",
                                                       "OFF"}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

namespace {

bool message_shown(const std::string &text) {
    return screen_text(6, 18, int(text.size())) == text;
}

// Another program saved the record after the form loaded it: leaving does
// not write over it but tells why and stays; F4 saves under another name,
// and a second Esc leaves without saving.
TEST_F(Form, RecordChangedOnDiskIsNotWrittenOver) {
    put("data/default.dat", default_file());
    read_pager("default");
    const std::string theirs = with_line(default_file(), "frequency", "frequency=151.1234");
    play({{TYPE_HI, [&] { put("data/default.dat", theirs); }},
          {pc::ESC,
           [&] {
               EXPECT_TRUE(message_shown("Record Changed On Disk !"));
               EXPECT_EQ(tones(), 1u);
           }},
          {" ",
           [&] {
               EXPECT_EQ(dat("default"), theirs);
               EXPECT_EQ(DATA_STATUS, 1);
               EXPECT_EQ(field(2), "Hi          ");
           }},
          {pc::F4 + "mine\r", [&] { EXPECT_EQ(dat("mine"), HI); }},
          // Saved under its new name, the record is that file's from now on.
          {pc::RIGHT + "X", [&] { put("data/mine.dat", theirs); }},
          {pc::ESC, [&] { EXPECT_TRUE(message_shown("Record Changed On Disk !")); }},
          {" " + pc::ESC, [&] { EXPECT_TRUE(message_shown("Record Changed On Disk !")); }}});
    EXPECT_EQ(dat("default"), theirs);
    EXPECT_EQ(dat("mine"), theirs);
}

// A record file that is there but cannot be read starts the form with the
// defaults, and is never written over.
TEST_F(Form, UnreadableRecordIsNeverWrittenOver) {
    std::filesystem::create_directories("data/default.dat/inside");
    read_pager("default");
    play({{TYPE_HI, nullptr},
          {pc::ESC, [&] { EXPECT_TRUE(message_shown("Record File Unreadable !")); }}});
    EXPECT_TRUE(std::filesystem::is_directory("data/default.dat/inside"));
}

} // namespace
