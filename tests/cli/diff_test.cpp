// norvak diff NAME: the pager in the programmer beside record NAME, field by
// field, on the built-in programmer; the read kept and logged as `read`
// keeps it, the record's file untouched.
#include "cli_fixture.h"

namespace {

bool has(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// diff's CSV: the title line and these, each ended by CR LF.
std::string csv(const std::vector<std::string> &rows) {
    std::string text = "Field,Record,Pager\r\n";
    for (const std::string &row : rows)
        text += row + "\r\n";
    return text;
}

// The lines of the record file that name `key`, replaced by `line`.
std::string with_line(const std::string &record, const std::string &key, const std::string &line) {
    std::size_t at = record.find("\t" + key);
    if (at == std::string::npos) return record;
    std::size_t end = record.find("\r\n", at);
    return record.substr(0, at) + "\t" + line + record.substr(end);
}

// fleet was read from the pager in the programmer (code 12345, capcodes
// 1234567 + 8k, the first four in use), so the two agree to begin with.
class Diff : public Records {
  protected:
    // What a diff adds: the kept reads and the log's lines.
    std::size_t reads_before = 0;
    std::string log_before;
    void SetUp() override {
        Records::SetUp();
        reads_before = kept_reads().size();
        log_before = get("data/log.csv");
    }
    // The read each diff makes is kept and logged as a read of the record;
    // the record stays as it was.
    void expect_read_kept(const std::string &file_before) {
        EXPECT_EQ(kept_reads().size(), reads_before + 1);
        EXPECT_EQ(get("data/fleet.dat"), file_before) << "a diff saves nothing";
        std::string log = get("data/log.csv");
        ASSERT_GT(log.size(), log_before.size());
        EXPECT_EQ(log.compare(0, log_before.size(), log_before), 0);
        EXPECT_TRUE(has(log.substr(log_before.size()), ",read,fleet,0,Success,")) << log;
        EXPECT_TRUE(has(err, "(the read kept in " + kept_reads().back() + ")")) << err;
    }
};

TEST_F(Diff, APagerThatAgreesWithItsRecord) {
    ASSERT_EQ(run({"diff", "fleet"}), 0) << err;
    EXPECT_EQ(out, "");
    EXPECT_TRUE(has(err, "norvak: the pager agrees with data/fleet.dat")) << err;
    expect_read_kept(record);
    EXPECT_EQ(run({"diff", "fleet", "--quiet"}), 0);
    EXPECT_EQ(err, "");
}

// A capcode and a message that differ are the lines, in the form's order,
// with the status of their own; on a terminal, a table under its titles.
TEST_F(Diff, ACapcodeAndAMessageThatDiffer) {
    std::string changed =
        with_line(record, "capcode[1]=", "capcode[1]=[1300015][\xFB][ON ][OFF][OFF][OFF]");
    changed = with_line(changed, "turn_on_message[0]=", "turn_on_message[0]=[HELLO]");
    put("data/fleet.dat", changed);
    EXPECT_EQ(run({"diff", "fleet"}), EXIT_DIFFERS) << err;
    EXPECT_EQ(out, csv({"Turn on message 1,[HELLO],[NORVAK VEM  ]", "Capcode 2,1300015,1234575",
                        "Capcode 2 A,ON,OFF"}));
    EXPECT_TRUE(has(err, "norvak: the pager differs from data/fleet.dat in 3 fields")) << err;
    expect_read_kept(changed);
    EXPECT_EQ(run_on_terminal({"diff", "fleet", "-q"}), EXIT_DIFFERS);
    EXPECT_EQ(out, "Field              Record   Pager\r\n"
                   "Turn on message 1  [HELLO]  [NORVAK VEM  ]\r\n"
                   "Capcode 2          1300015  1234575\r\n"
                   "Capcode 2 A        ON       OFF\r\n");
    EXPECT_EQ(err, "");
}

// What the pager cannot hold or no field shows is no difference: the
// record's frequency, the capcodes in use in neither (whatever their
// values), the pager's own bytes. A capcode in use in one of them is.
TEST_F(Diff, FrequencyUnusedCapcodesAndPlacesNoFieldShowsAreLeftOut) {
    std::string changed = with_line(record, "frequency=", "frequency=151.1234");
    changed = with_line(changed, "capcode[4]=", "capcode[4]=[1300031][ ][OFF][ON ][ON ][ON ]");
    changed = with_line(changed, "capcode[5]=", "capcode[5]=[0000008][ ][ON ][ON ][ON ][ON ]");
    put("data/fleet.dat", changed);
    pager().memory[105] ^= 0xFF; // the pager's own bytes, which no record sets
    pager().memory[114] ^= 0xFF;
    pager().memory[112] ^= 0x02; // the CHINA / TEV bit, which no field shows
    ASSERT_EQ(run({"diff", "fleet"}), 0) << err;
    EXPECT_EQ(out, "");
    expect_read_kept(changed);

    put("data/fleet.dat",
        with_line(changed, "capcode[5]=", "capcode[5]=[0000008][\xFB][ON ][ON ][ON ][ON ]"));
    EXPECT_EQ(run({"diff", "fleet"}), EXIT_DIFFERS) << err;
    EXPECT_EQ(out, csv({"Capcode 6,0000008,1234607", "Capcode 6 ON,yes,no", "Capcode 6 A,ON,OFF",
                        "Capcode 6 B,ON,OFF", "Capcode 6 C,ON,OFF", "Capcode 6 D,ON,OFF"}));
}

// Another operator's code is not shown, as the form hides it; a record's
// setting outside its choices (which programming refuses) is marked as
// show marks it. Padding the pager gives back is no difference.
TEST_F(Diff, CodesAndSettingsAsShowShowsThem) {
    struct CASE {
        const char *key, *line, *row;
    };
    const CASE CASES[] = {
        {"security_code=", "security_code=54321", "Security Code,*****,12345"},
        {"pocsag_logic=", "pocsag_logic=normal",
         "POCSAG logic,\"normal  (not a choice: NORMAL, INVERTED)\",NORMAL"},
        {"capcode[0]=", "capcode[0]=[1234567][\xFB][on ][OFF][OFF][OFF]",
         "Capcode 1 A,\"[on ]  (not a choice: [OFF], [ON ])\",ON"},
        {"error_indicator=", "error_indicator=ON ", "Error indicator,ON,OFF"},
        // A message shorter than its field leaves a NUL in the pager where
        // the form would have put a space.
        {"user_message[4]=", "user_message[4]=[CALL ME]", "User message 5,[CALL ME],[CALL ME ]"},
        {"user_message[4]=", "user_message[4]=[CALL ME   ]", nullptr},
        {"capcode[2]=", "capcode[2]=[1234583][\xFB][ON ][OFF][OFF][OFF]", nullptr},
    };
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.line);
        put("data/fleet.dat", with_line(record, c.key, c.line));
        EXPECT_EQ(run({"diff", "fleet"}), c.row ? EXIT_DIFFERS : 0) << err;
        EXPECT_EQ(out, c.row ? csv({c.row}) : "");
    }
}

// No record is nothing to compare with: nothing is sent. A read that fails
// is the read's failure, in the log as every read.
TEST_F(Diff, NoRecordAndAFailedRead) {
    EXPECT_EQ(run({"diff", "nosuch"}), EXIT_MISSING);
    EXPECT_TRUE(has(err, "norvak: no record data/nosuch.dat")) << err;
    EXPECT_EQ(run({"diff"}), EXIT_USAGE);
    EXPECT_TRUE(pager().heard.empty());
    pager().faults.silent = true;
    EXPECT_EQ(run({"diff", "fleet"}), 1);
    EXPECT_EQ(err, "norvak: Port Not Responding\n");
    EXPECT_EQ(out, "");
    EXPECT_EQ(kept_reads().size(), reads_before);
    EXPECT_TRUE(has(get("data/log.csv").substr(log_before.size()), ",read,fleet,1,"));
}

} // namespace
