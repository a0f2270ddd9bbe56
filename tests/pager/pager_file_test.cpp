#include "image/vem.h"
#include "pager/edit.h"
#include "records/pager_info.h"
#include "records/printer_info.h"
#include "tests/support/default_record.h"
#include "tests/support/temp_folder.h"

#include <cstring>

namespace {

const std::string DEFAULT_FILE = default_file();

// A field holds exactly text and NUL bytes after it.
template <std::size_t N> void expect_field(const char (&field)[N], const std::string &text) {
    ASSERT_LT(text.size(), N);
    EXPECT_EQ(std::string(field, N), text + std::string(N - text.size(), '\0'));
}

void expect_defaults() {
    const PAGER_INFO &p = pager_info;
    expect_field(p.security_code, "58316");
    expect_field(p.frequency, "");
    for (const auto &m : p.message)
        expect_field(m, "NORVAK");
    for (const auto &m : p.user_message)
        expect_field(m, "home");
    for (const auto &c : p.capcode_info) {
        expect_field(c.capcode, "0000008");
        expect_field(c.capcode_on, " ");
        expect_field(c.capcode_a, "OFF");
        expect_field(c.capcode_b, "OFF");
        expect_field(c.capcode_c, "OFF");
        expect_field(c.capcode_d, "OFF");
    }
    expect_field(p.out_of_range, "ON ");
    expect_field(p.error_indicator, "ON ");
    expect_field(p.baud_rate, "1200");
    expect_field(p.number_of_beep, "NORMAL");
    expect_field(p.pocsag_logic, "NORMAL  ");
    expect_field(p.alarm_time, "10");
    expect_field(p.user_msg_code, " ");
}

class PagerFile : public TempFolder {
  protected:
    void SetUp() override {
        TempFolder::SetUp();
        std::memset(&pager_info, 0, sizeof pager_info);
        // The setup the program starts with when it has none of its own.
        std::strcpy(printer_info.security_code, "58316");
    }
    // Loads a pager file of the given bytes; returns the tones it sounded.
    size_t load(const std::string &bytes) {
        put("data/t.dat", bytes);
        headless_clear_tones();
        read_pager("t");
        return tones();
    }
    // A file of begin edit, the lines given and end edit;.
    size_t load_lines(const std::string &lines) {
        return load(dos("begin edit\n" + lines + "end edit;\n"));
    }
};

TEST_F(PagerFile, MissingFileGivesTheDefaultsAfterOneTone) {
    std::strcpy(pager_info.time_select, "ab"); // not a stored member: left alone
    read_pager("default");
    EXPECT_EQ(tones(), 1u);
    expect_defaults();
    EXPECT_STREQ(pager_info.time_select, "ab");
    EXPECT_EQ(load(""), 0u); // an empty file: defaults, no tone
    expect_defaults();
}

TEST_F(PagerFile, DefaultRecordIsSavedByteForByte) {
    read_pager("default");
    for (auto &m : pager_info.message)
        std::strcpy(m, "NORVAK      ");
    for (auto &m : pager_info.user_message)
        std::strcpy(m, "home    ");
    headless_clear_tones();
    write_pager("default"); // no data folder yet: it is made
    EXPECT_EQ(get("data/default.dat"), DEFAULT_FILE);
    EXPECT_EQ(listing("data"), "default.dat");
    EXPECT_EQ(tones(), 1u); // a first save has nothing to keep as the backup

    // Unpadded messages go out as they are held.
    read_pager("none");
    write_pager("plain");
    std::string plain = get("data/plain.dat");
    EXPECT_NE(plain.find("\tturn_on_message[2]=[NORVAK]\r\n\tuser_message[0]=[home]\r\n"),
              std::string::npos);
}

TEST_F(PagerFile, FullRecordSurvivesSaveAndLoad) {
    PAGER_INFO &p = pager_info;
    std::strcpy(p.security_code, "123456789"); // a code wider than five digits
    std::strcpy(p.frequency, "151.1234");
    std::strcpy(p.message[0], "Hi, #1; ok!?");
    std::strcpy(p.message[1], "  spaced  ");
    std::strcpy(p.message[2], "ABCDEFGHIJKL");
    for (int i = 0; i < 5; ++i)
        std::snprintf(p.user_message[i], 9, "u%d b,c;#", i);
    for (int i = 0; i < 6; ++i) {
        CAPCODE_INFO &c = p.capcode_info[i];
        std::snprintf(c.capcode, 8, "209715%d", i);
        std::strcpy(c.capcode_on, i % 2 ? "\xFB" : " ");
        std::strcpy(c.capcode_a, i % 2 ? "ON " : "OFF");
        std::strcpy(c.capcode_b, "OFF");
        std::strcpy(c.capcode_c, "ON ");
        std::strcpy(c.capcode_d, i == 5 ? "ON " : "OFF");
    }
    std::strcpy(p.out_of_range, "OFF");
    std::strcpy(p.baud_rate, "2400");
    std::strcpy(p.pocsag_logic, "INVERTED");
    std::strcpy(p.error_indicator, "ON ");
    std::strcpy(p.number_of_beep, "TEST  ");
    std::strcpy(p.alarm_time, "20");
    std::strcpy(p.user_msg_code, "U");
    PAGER_INFO saved = pager_info;
    write_pager("full");
    headless_clear_tones();
    std::memset(&pager_info, 0, sizeof pager_info);
    read_pager("full");
    EXPECT_EQ(tones(), 0u);
    EXPECT_EQ(std::memcmp(&pager_info, &saved, sizeof saved), 0);
    EXPECT_NE(get("data/full.dat").find("\tnumber_of_beep=TEST  \r\n"), std::string::npos);
}

// An erased pager reads as bytes 0xFF, and a message may hold byte 26: either
// would end the file on loading, and every line after it would be lost. A
// line feed followed by "end" would close the block, and a carriage return
// would end the line too.
TEST_F(PagerFile, MessageBytesThatEndAFileDoNotCostTheRestOfTheRecord) {
    read_pager("none");
    std::memset(pager_info.message[0], 0xFF, 12);
    std::strcpy(pager_info.message[1], "x\nend edit;");
    std::strcpy(pager_info.message[2], "c\rd\r\n");
    std::strcpy(pager_info.user_message[4], "a\x1A"
                                            "b");
    std::strcpy(pager_info.alarm_time, "20");
    std::strcpy(pager_info.capcode_info[5].capcode, "0001234");
    write_pager("erased");
    headless_clear_tones();
    read_pager("erased");
    EXPECT_EQ(tones(), 0u);
    expect_field(pager_info.message[0], std::string(12, ' ').c_str());
    expect_field(pager_info.message[1], "x end edit;");
    expect_field(pager_info.message[2], "c d  ");
    expect_field(pager_info.user_message[4], "a b");
    expect_field(pager_info.alarm_time, "20");
    expect_field(pager_info.capcode_info[5].capcode, "0001234");
}

TEST_F(PagerFile, ListValuesRegainTheirTrailingSpaces) {
    EXPECT_EQ(load_lines("\toor_indicator=ON\n\terror_indicator=X\n"
                         "\tnumber_of_beep=TEST\n\tpocsag_logic=NORMAL\n"),
              0u);
    expect_field(pager_info.out_of_range, "ON ");
    expect_field(pager_info.error_indicator, "X  ");
    expect_field(pager_info.number_of_beep, "TEST  ");
    expect_field(pager_info.pocsag_logic, "NORMAL  ");
}

TEST_F(PagerFile, KeywordsMatchInAnyLetterCase) {
    EXPECT_EQ(load(dos("BEGIN EDIT\n\tSecurity_Code=11111\n\tPOCSAG_LOGIC=INVERTED\nEND EDIT;\n")),
              0u);
    expect_field(pager_info.security_code, "11111");
    expect_field(pager_info.pocsag_logic, "INVERTED");
    pager_info.security_code[0] = 0;
    // Only the logic changes; all else keeps its default.
    EXPECT_EQ(load_lines("\tpocsag_logic=INVERTED\n"), 0u);
    std::strcpy(pager_info.pocsag_logic, "NORMAL  ");
    expect_defaults();
}

TEST_F(PagerFile, OnlyTheEditBlockIsTaken) {
    const struct {
        const char *text;
        size_t tones;
        const char *code; // security code afterwards
    } cases[] = {
        // Another section's block does not open; each of its keys sounds.
        {"begin setup\n\tsecurity_code=11111\n\talarm_time=20\nend setup;\n", 2, "58316"},
        // end alone does not close; end with any word does.
        {"begin edit\nend\n\tsecurity_code=22222\nend edit;\n", 0, "22222"},
        {"begin edit\nend here\n\tsecurity_code=33333\n", 1, "58316"},
        // Key lines before the block, and a '#' line, which is no comment.
        {"\tsecurity_code=44444\nbegin edit\n# note\nend edit;\n", 2, "58316"},
        {"begin edit\n\tunknown=1\n\tsecurity_code\n\tfrequency=\nend edit;\n", 1, "58316"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(load(dos(c.text)), c.tones) << c.text;
        expect_field(pager_info.security_code, c.code);
    }
}

TEST_F(PagerFile, IndexedLines) {
    EXPECT_EQ(load_lines("\tturn_on_message[3]=[ABC]\n"
                         "\tuser_message[5]=[ABC]\n"
                         "\tcapcode[6]=[0000024]\n"
                         "\tcapcode[-1]=[0000024]\n"),
              3u); // four bad lines: only the first three of a reading sound
    expect_defaults();
    // A missing index or message is a line without effect, and no tone.
    EXPECT_EQ(load_lines("\tturn_on_message\n\tturn_on_message[1]\n\tuser_message[2]=[]\n"), 0u);
    expect_defaults();

    EXPECT_EQ(load_lines("\tturn_on_message[1]=[Hi, #1; ok]\n"
                         "\tuser_message[4]=[a b,c;#]\n"
                         "\tcapcode[2]=[4752286][\xFB][ON ]\n"
                         "\tcapcode[3]=[1234567][\xFB][ON ][ ][OFF][ON ][extra]\n"),
              0u);
    expect_field(pager_info.message[1], "Hi, #1; ok");
    expect_field(pager_info.user_message[4], "a b,c;#");
    const CAPCODE_INFO &c = pager_info.capcode_info[2];
    expect_field(c.capcode, "4752286");
    expect_field(c.capcode_on, "\xFB");
    expect_field(c.capcode_a, "ON ");
    expect_field(c.capcode_b, "OFF");
    expect_field(c.capcode_d, "OFF");
    const CAPCODE_INFO &d = pager_info.capcode_info[3];
    expect_field(d.capcode_b, " ");
    expect_field(d.capcode_d, "ON ");
}

TEST_F(PagerFile, ValuesAreCutToTheirFields) {
    EXPECT_EQ(load_lines("\talarm_time=100\n"
                         "\tsecurity_code=12345678901\n"
                         "\tturn_on_message[0]=[ABCDEFGHIJKLMNOPQRST]\n"
                         "\tcapcode[0]=[123456789][ab][ONNN]\n"
                         "\tuser_msg_code=UU\n"),
              0u);
    expect_field(pager_info.alarm_time, "10");
    expect_field(pager_info.security_code, "123456789");
    expect_field(pager_info.message[0], "ABCDEFGHIJKL");
    expect_field(pager_info.capcode_info[0].capcode, "1234567");
    expect_field(pager_info.capcode_info[0].capcode_on, "a");
    expect_field(pager_info.capcode_info[0].capcode_a, "ONN");
    expect_field(pager_info.user_msg_code, "U");
}

TEST_F(PagerFile, WhereTheFileEnds) {
    // The last line without a line feed has no effect.
    EXPECT_EQ(load(dos("begin edit\n\talarm_time=20\n") + "\tsecurity_code=11111"), 0u);
    expect_field(pager_info.alarm_time, "20");
    expect_field(pager_info.security_code, "58316");
    // Nothing after a byte 26 is read, nor after a byte 0xFF.
    for (char end : {'\x1A', '\xFF'}) {
        EXPECT_EQ(
            load(dos("begin edit\n\talarm_time=20\n") + end + dos("\tsecurity_code=11111\nfoo\n")),
            0u);
        expect_field(pager_info.alarm_time, "20");
        expect_field(pager_info.security_code, "58316");
    }
}

TEST_F(PagerFile, LongLineIsCutAndItsRestDropped) {
    // 300 characters: the value is cut to the line buffer, then to the
    // field, and the rest of the line never reads as a line of its own.
    std::string rest_as_line(200, ' ');
    rest_as_line += "security_code=99";
    EXPECT_EQ(load_lines("\tfrequency=" + std::string(289, '1') + "\n" + "\tuser_msg_code=" +
                         std::string(60, ' ') + rest_as_line + "\n\talarm_time=20\n"),
              0u);
    expect_field(pager_info.frequency, "11111111");
    expect_field(pager_info.security_code, "58316");
    expect_field(pager_info.user_msg_code, " ");
    expect_field(pager_info.alarm_time, "20");
}

TEST_F(PagerFile, EmptyFrequencyAndBlankCodeSurviveSaveAndLoad) {
    read_pager("none");
    write_pager("blank");
    std::strcpy(pager_info.frequency, "123.4567");
    std::strcpy(pager_info.user_msg_code, "*");
    headless_clear_tones();
    read_pager("blank");
    EXPECT_EQ(tones(), 0u);
    expect_defaults();
}

TEST_F(PagerFile, FilesMadeOnDosAreFoundAndKeptUnderTheirNames) {
    put("DATA/DEFAULT.DAT", dos("BEGIN EDIT\n\tSECURITY_CODE=12121\nEND EDIT;\n"));
    put("DATA/DEFAULT.OLD", "older");
    read_pager("default");
    EXPECT_EQ(tones(), 0u);
    expect_field(pager_info.security_code, "12121");
    std::string made_on_dos = get("DATA/DEFAULT.DAT");
    write_pager("default");
    EXPECT_EQ(tones(), 0u);
    EXPECT_EQ(listing("."), "DATA");
    EXPECT_EQ(listing("DATA"), "DEFAULT.DAT DEFAULT.OLD");
    EXPECT_EQ(get("DATA/DEFAULT.OLD"), made_on_dos);
    EXPECT_NE(get("DATA/DEFAULT.DAT").find("\tsecurity_code=12121\r\n"), std::string::npos);
}

} // namespace

// A large record read ahead on a thread of its own, while another record is
// read, is the record read_pager reads by itself: the same fields and tones,
// and the stamp that guards its save. A read ahead of another name is left.
TEST_F(PagerFile, ALargeRecordReadAheadIsTheOneReadPagerReads) {
    std::string junk;
    while (junk.size() < (3u << 19))
        junk += "junk line of a damaged record\r\n";
    const std::string big =
        junk + dos("begin edit\n\tfrequency=151.1234\n\talarm_time=20\nend edit;\n") + junk;
    put("data/big.dat", big);
    put("data/small.dat", dos("begin edit\n\tfrequency=152.0000\nend edit;\n"));
    headless_clear_tones();
    read_pager("big");
    const PAGER_INFO alone = pager_info;
    const size_t alone_tones = tones();
    ASSERT_STREQ(alone.frequency, "151.1234");

    std::memset(&pager_info, 0, sizeof pager_info);
    headless_clear_tones();
    ASSERT_TRUE(read_pager_ahead("big"));
    EXPECT_FALSE(read_pager_ahead("small")); // one at a time, and only a large one
    PAGER_INFO meanwhile;
    read_pager_record(meanwhile, "small"); // as the start reads setup.dat meanwhile
    read_pager("big");
    EXPECT_EQ(std::memcmp(&pager_info, &alone, sizeof alone), 0);
    EXPECT_EQ(tones(), alone_tones);
    EXPECT_TRUE(write_pager("big")); // the stamp is the file's as it is

    put("data/big.dat", big);
    ASSERT_TRUE(read_pager_ahead("big"));
    read_pager("big");
    put("data/big.dat", junk + "changed by another program\r\n");
    std::strcpy(pager_info.frequency, "153.0000");
    EXPECT_FALSE(write_pager("big")); // the read's stamp, not the file's now
    EXPECT_TRUE(last_pager_save().changed);

    ASSERT_TRUE(read_pager_ahead("big"));
    read_pager("small");
    EXPECT_STREQ(pager_info.frequency, "152.0000");
    EXPECT_FALSE(read_pager_ahead("small"));
}
