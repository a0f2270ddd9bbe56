// A customer's list of pagers, checked row by row before a run programs
// anything from it: the columns it names, and each row refused with its
// line.
#include "records/names.h"
#include "runs/capcode_list.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>

namespace {

// The register as a table: capcode to why another pager has it, unless the
// row's serial is the holder's.
struct HOLDERS {
    // A capcode missing here is free, so only the capcodes a test puts in can be refused on this
    // ground.
    std::map<long, std::string> serial_of; // capcode -> the holder's serial
    // An empty answer means nothing stands against the row. The returned function keeps a pointer
    // to this HOLDERS, which must therefore outlive the check that calls it; entries added to the
    // map after this call still count. A row with no serial never matches a holder that has one,
    // so it is refused.
    LIST_HOLDER asked() const {
        return [this](const LIST_PAGER &pager) -> std::string {
            auto found = serial_of.find(pager.capcode);
            if (found == serial_of.end() || found->second == pager.serial) return "";
            return "capcode " + std::to_string(pager.capcode) + " is pager " + found->second + "'s";
        };
    }
};

// A record with capcode 1 individual and, when given, capcode 2 shared at
// `shared` (its frame the list's).
PAGER_INFO record_of(const char *shared) {
    // Zeroed first, so the fields not set below are empty rather than stray memory.
    PAGER_INFO record{};
    for (int i = 0; i < 6; ++i) {
        std::snprintf(record.capcode_info[i].capcode, sizeof record.capcode_info[i].capcode, "%s",
                      i == 0             ? "1300000"
                      : i == 1 && shared ? shared
                                         : "0000008");
        // This mark is what puts a capcode in use. The places left blank still carry 0000008, a
        // well-formed capcode, so code that forgot to look at the mark would take it for a shared
        // one.
        record.capcode_info[i].capcode_on[0] = i == 0 || (i == 1 && shared) ? '\xFB' : ' ';
    }
    return record;
}
// The five places not named are false, so any of them that the record has on counts as shared by
// every pager.
const bool CAPCODE_1[6] = {true};

// The faults are joined in the order the list holds them, so comparing this text checks their
// order and number as well as their wording.
std::string faults_of(const CAPCODE_LIST &list) {
    std::string text;
    for (const LIST_FAULT &fault : list.faults)
        text += "line " + std::to_string(fault.line) + ": " + fault.why + "\n";
    return text;
}

TEST(CustomerList, ColumnsByTheirHeaderOrInOrder) {
    struct CASE {
        const char *what;
        const char *text;
        std::vector<std::string> taken; // capcode/name/serial of each
    };
    // Fields a row leaves out come back empty, as in "1300024//". The second case mixes the letter
    // case of its headings, has HOLDER fill the name, keeps a quoted comma inside its field and
    // ends without a line end.
    const CASE CASES[] = {
        {"no header: capcode, name, serial",
         "1300016,All staff,000123\r\n1300024\r\n",
         {"1300016/All staff/000123", "1300024//"}},
        {"a header in another order, other columns left alone",
         "Serial,Ward,HOLDER,capcode\n000007,3,\"Dr. Smith, cardiology\",1300016\n,,,1300024",
         {"1300016/Dr. Smith, cardiology/000007", "1300024//"}},
        {"blank lines and spaces around the fields", "capcode\n\n  1300016  \n\n", {"1300016//"}},
    };
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.what);
        // With nullptr for the holders, no row is refused for being another pager's. The shared
        // capcode 1300008 is in frame 0 (it divides by 8), as are the capcodes in the cases, so
        // the frame refuses none of them.
        CAPCODE_LIST list = check_customer_list(c.text, record_of("1300008"), CAPCODE_1, nullptr);
        EXPECT_EQ(list.why, "");
        EXPECT_EQ(faults_of(list), "");
        std::vector<std::string> taken;
        for (const LIST_PAGER &p : list.pagers)
            taken.push_back(std::to_string(p.capcode) + "/" + p.name + "/" + p.serial);
        EXPECT_EQ(taken, c.taken);
    }
    // What is wrong with the list as a whole is told in its own why, not as the fault of a line.
    EXPECT_NE(check_customer_list("name,serial\nA,1\n", record_of(nullptr), CAPCODE_1, nullptr)
                  .why.find("no capcode column"),
              std::string::npos);
    EXPECT_EQ(check_customer_list("capcode\r\n\r\n", record_of(nullptr), CAPCODE_1, nullptr).why,
              "it holds no pager's row");
}

// Every fault is told with its line, the rows after it still checked; a
// quoted line end keeps the lines counted.
TEST(CustomerList, EachRowRefusedWithItsLine) {
    HOLDERS holders;
    holders.serial_of[1300048] = "000003";
    holders.serial_of[1300056] = "000009";
    const char *text = "capcode,name,serial\n"             // 1
                       "1300016,\"All\nstaff\",000001\n"   // 2-3
                       "13OO024,,\n"                       // 4
                       "7,,\n"                             // 5
                       "2097160,,\n"                       // 6
                       "1300017,,\n"                       // 7
                       "1300016,again,\n"                  // 8
                       "1300032,,000001\n"                 // 9
                       "1300040,,1234567\n"                // 10
                       "1300048,,\n"                       // 11
                       "1300056,same pager,000009\n"       // 12
                       "1300064,\"Ward [3]\",\n"           // 13
                       "1300040,after a bad serial,\n"     // 14
                       "1300072,\"Dr. Smith, ward #3\",\n" // 15
                       "1300008,the shared one,\n";        // 16
    CAPCODE_LIST list = check_customer_list(text, record_of("1300008"), CAPCODE_1, holders.asked());
    EXPECT_EQ(faults_of(list),
              "line 2: its name: it holds a control byte, which no label or list may print\n"
              "line 4: capcode \"13OO024\" is not a number\n"
              "line 5: capcode 7 is out of range (8 to 2097151)\n"
              "line 6: capcode 2097160 is out of range (8 to 2097151)\n"
              "line 7: capcode 1300017 is in frame 1, the record's shared capcodes in frame 0 (a "
              "pager's capcodes share one frame)\n"
              "line 8: capcode 1300016 is on an earlier line too\n"
              "line 9: serial 000001 is on an earlier line too\n"
              "line 10: serial \"1234567\" is not 1 to 6 digits\n"
              "line 11: capcode 1300048 is pager 000003's\n"
              "line 13: its name: it holds a bracket, which the names file keeps it in\n"
              "line 14: capcode 1300040 is on an earlier line too\n"
              "line 16: capcode 1300008 is capcode 2 of the record, which every pager shares\n");
    // Of the 14 rows, 12 have a fault each; only the rows without one become pagers.
    ASSERT_EQ(list.pagers.size(), 2u);
    EXPECT_EQ(list.pagers[0].line, 12u);
    EXPECT_EQ(list.pagers[0].capcode, 1300056) << "the holder's own serial: the same pager";
    EXPECT_EQ(list.pagers[1].line, 15u);
    EXPECT_EQ(list.pagers[1].name, "Dr. Smith, ward #3");
    // Without a frame to keep (every capcode individual), any frame goes.
    EXPECT_EQ(
        check_customer_list("1300017\n", record_of(nullptr), CAPCODE_1, nullptr).pagers.size(), 1u);
}

TEST(CustomerList, TheSharedCapcodesFrame) {
    PAGER_INFO record{};
    // Divided by 8, the three in use leave 0, 2 and 2, and the unused 0000008 leaves 0.
    const char *capcodes[6] = {"1300016", "1300010", "1300002", "0000008", "0000008", "0000008"};
    for (int i = 0; i < 6; ++i) {
        std::snprintf(record.capcode_info[i].capcode, sizeof record.capcode_info[i].capcode, "%s",
                      capcodes[i]);
        record.capcode_info[i].capcode_on[0] = i < 3 ? '\xFB' : ' ';
    }
    bool first[6] = {true};
    // Capcode 1 is the pager's own, so its frame 0 does not count; capcodes 2 and 3 are shared and
    // both give 2.
    EXPECT_EQ(shared_frame(record, first), 2);
    bool all[6] = {true, true, true};
    // With all three in use individual, no shared capcode is left to set a frame, which is told as
    // -1, since 0 is a frame itself.
    EXPECT_EQ(shared_frame(record, all), -1) << "those that are off count for nothing";
}

// The list a run keeps beside its run file comes back as written; one that
// is not as written is not taken, with why.
class ListFile : public TempFolder {
  protected:
    void SetUp() override {
        // The override replaces the base's SetUp, so it has to be called here, before anything is
        // put in the folder.
        TempFolder::SetUp();
        put("data/keep", "");
    }
};

TEST_F(ListFile, WrittenAndReadBack) {
    // The three cover the ends of what a list may hold: a name with the punctuation the file's own
    // syntax might trip on, the lowest capcode with neither name nor serial, and the highest
    // capcode with the longest name and serial.
    std::vector<LIST_PAGER> pagers(3);
    pagers[0].capcode = 1300016;
    pagers[0].name = "Smith, Dr. #3; ward=2";
    pagers[0].serial = "000011";
    pagers[1].capcode = 8;
    pagers[2].capcode = 2097151;
    pagers[2].name = std::string(HOLDER_LENGTH, 'h');
    pagers[2].serial = "999999";
    ASSERT_TRUE(write_list(pagers, "hospital").saved);
    std::string text = get("data/hospital.lst");
    // rfind from position 0 can match only at the very start, so this checks how the file begins.
    // Capcode 8 is written with seven digits, as 0000008.
    EXPECT_EQ(text.rfind(dos("begin list\n\tpager[0]=[1300016][Smith, Dr. #3; ward=2][000011]\n"
                             "\tpager[1]=[0000008][][]\n"),
                         0),
              0u)
        << text;
    std::vector<LIST_PAGER> back;
    std::string why;
    ASSERT_TRUE(read_list(back, "hospital", why)) << why;
    ASSERT_EQ(back.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back[i].capcode, pagers[i].capcode);
        EXPECT_EQ(back[i].name, pagers[i].name);
        EXPECT_EQ(back[i].serial, pagers[i].serial);
    }
    // The longest line a list writes fits the record reader's line.
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        EXPECT_LE(end - at, 79u);
}

TEST_F(ListFile, NotTakenUnlessAsWritten) {
    struct CASE {
        const char *lines;
        const char *why;
    };
    const CASE CASES[] = {
        {"\tpager[1]=[1300016][][]\n", "line 2: place 0 was next"},
        {"\tpager[0]=[1300016][][]\n\tpager[0]=[1300024][][]\n", "line 3: place 1 was next"},
        {"\tpager[0]=[1300016][]\n", "line 2: a pager takes [capcode][name][serial]"},
        {"\tpager[0]=[7][][]\n", "line 2: capcode 7 is out of range"},
        {"\tholder[0]=[x]\n", "line 2 not taken"},
    };
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.why);
        // The opening and closing lines are right in each case, leaving the case's own lines as
        // the only cause of a refusal.
        put("data/hospital.lst", dos("begin list\n" + std::string(c.lines) + "end list;\n"));
        std::vector<LIST_PAGER> back;
        std::string why;
        EXPECT_FALSE(read_list(back, "hospital", why));
        EXPECT_EQ(why, c.why);
    }
    // The one row here is good; the list is refused because "end list;" is missing, so a file cut
    // short is not taken for a shorter list.
    put("data/hospital.lst", dos("begin list\n\tpager[0]=[1300016][][]\n"));
    std::vector<LIST_PAGER> back;
    std::string why;
    EXPECT_FALSE(read_list(back, "hospital", why));
    EXPECT_EQ(why, "it ends before the end of its list");
    // A file that is not there is told in the system's own words, apart from one that is there and
    // badly written.
    std::remove("data/hospital.lst");
    EXPECT_FALSE(read_list(back, "hospital", why));
    EXPECT_EQ(why, std::strerror(ENOENT));
}

} // namespace
