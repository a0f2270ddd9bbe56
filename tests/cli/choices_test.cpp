// A record file whose setting holds none of its field's choices: program
// and run refuse it with nothing sent, naming the setting and its value;
// show marks it.
#include "cli_fixture.h"
#include "log/programming_log.h"
#include "tests/support/default_record.h"

namespace {

bool has(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

class Choices : public Records {
  protected:
    // The operations of the programming log's lines.
    static std::vector<std::string> logged() {
        std::vector<std::string> operations;
        for (const auto &row : csv_rows(get("data/log.csv")))
            if (row.size() > LOG_OPERATION) operations.push_back(row[LOG_OPERATION]);
        return operations;
    }
};

struct CASE {
    const char *key, *line;
    std::string told;  // after "norvak: data/fleet.dat: "
    std::string shown; // show's line of the setting
};

const CASE CASES[] = {
    {"pocsag_logic", "pocsag_logic=normal",
     "pocsag_logic=normal is not one of its choices (NORMAL, INVERTED)",
     "POCSAG logic     normal  (not a choice: NORMAL, INVERTED)\n"},
    {"pocsag_logic", "pocsag_logic=XYZ", "pocsag_logic=XYZ is not one of its choices",
     "POCSAG logic     XYZ  (not a choice: NORMAL, INVERTED)\n"},
    {"pocsag_baud", "pocsag_baud=512", "pocsag_baud=512 is not one of its choices (1200, 2400)",
     "Baud rate        512  (not a choice: 1200, 2400)\n"},
    {"pocsag_baud", "pocsag_baud=9600", "pocsag_baud=9600 is not", "Baud rate        9600  ("},
    {"pocsag_baud", "pocsag_baud=12OO", "pocsag_baud=12OO is not", "Baud rate        12OO  ("},
    {"oor_indicator", "oor_indicator=on", "oor_indicator=on is not one of its choices (OFF, ON)",
     "Out of range     on  (not a choice: OFF, ON)\n"},
    {"error_indicator", "error_indicator=YES", "error_indicator=YES is not",
     "Error indicator  YES  (not a choice: OFF, ON)\n"},
    {"number_of_beep", "number_of_beep=Test",
     "number_of_beep=Test is not one of its choices (TEST, NORMAL)",
     "Beep mode        Test  (not a choice: TEST, NORMAL)\n"},
    {"alarm_time", "alarm_time=15", "alarm_time=15 is not one of its choices (20, 10)",
     "Alarm time       15 sec  (not a choice: 20, 10)\n"},
    // A capcode's parts keep their spaces in the file, between brackets.
    {"capcode[0]", "capcode[0]=[1234567][\xFB][on ][OFF][OFF][OFF]",
     "capcode[0] function A [on ] is not one of its choices ([OFF], [ON ])",
     "  1              1234567  yes on  OFF OFF OFF  (A [on ] not a choice: [OFF], [ON ])\n"},
    {"capcode[0]", "capcode[0]=[1234567][\xFB][ON ][OFF][OFF][ON]",
     "capcode[0] function D [ON] is not one of its choices ([OFF], [ON ])",
     "  1              1234567  yes ON  OFF OFF ON  (D [ON] not a choice: [OFF], [ON ])\n"},
    {"capcode[0]", "capcode[0]=[1234567][Y][ON ][OFF][OFF][OFF]",
     "capcode[0] in-use mark [Y] is not one of its choices ([ ], [\\xFB])",
     "  1              1234567  Y   ON  OFF OFF OFF  (ON [Y] not a choice: [ ], [\\xFB])\n"},
};

TEST_F(Choices, ProgramAndRunRefuseASettingOutsideItsChoicesWithNothingSent) {
    const std::string memory_before = memory();
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.line);
        put("data/fleet.dat", with_line(record, c.key, c.line));
        const std::string told = "norvak: data/fleet.dat: " + c.told;

        EXPECT_EQ(run({"program", "fleet"}), EXIT_REFUSED);
        EXPECT_TRUE(has(err, told)) << err;
        EXPECT_TRUE(has(err, "; nothing was sent\n")) << err;
        EXPECT_EQ(out, "");

        FILE *no_answers = std::tmpfile();
        EXPECT_EQ(run({"run", "fleet", "--count", "1"}, nullptr, no_answers), EXIT_REFUSED);
        std::fclose(no_answers);
        EXPECT_TRUE(has(err, told)) << err;
        EXPECT_TRUE(has(err, "; no pager was programmed\n")) << err;
        EXPECT_FALSE(exists("data/fleet.run"));

        EXPECT_TRUE(pager().heard.empty());
        EXPECT_EQ(memory(), memory_before);
        EXPECT_EQ(logged(), (std::vector<std::string>{"operation", "read"})); // header, read

        ASSERT_EQ(run({"show", "fleet"}), 0) << err;
        EXPECT_TRUE(has(out, c.shown)) << out;
    }
}

// Every setting outside its choices is told, each on its line.
TEST_F(Choices, EveryOneIsTold) {
    std::string file = with_line(record, "pocsag_logic", "pocsag_logic=inverted");
    put("data/fleet.dat", with_line(file, "pocsag_baud", "pocsag_baud=512"));
    EXPECT_EQ(run({"program", "fleet"}), EXIT_REFUSED);
    EXPECT_EQ(err, "norvak: data/fleet.dat: pocsag_baud=512 is not one of its choices (1200, "
                   "2400)\n"
                   "norvak: data/fleet.dat: pocsag_logic=inverted is not one of its choices "
                   "(NORMAL, INVERTED)\n"
                   "norvak: a value that is not one of its choices would reach the pager as "
                   "another; nothing was sent\n");
}

// The choices as a hand-written file gives them, without the trailing
// spaces the file does not keep, are taken as ever: the record reader pads
// them back.
TEST_F(Choices, ChoicesWithoutTheirTrailingSpacesAreProgrammed) {
    std::string file = with_line(record, "pocsag_logic", "pocsag_logic=NORMAL");
    file = with_line(file, "oor_indicator", "oor_indicator=ON");
    file = with_line(file, "number_of_beep", "number_of_beep=TEST");
    put("data/fleet.dat", file);
    ASSERT_EQ(run({"program", "fleet", "--verify"}), 0) << err;
    EXPECT_EQ(pager().memory[113] & 0xA2, 0x80); // out of range on, logic normal, beep test
    ASSERT_EQ(run({"show", "fleet"}), 0) << err;
    EXPECT_FALSE(has(out, "not a choice")) << out;
}

} // namespace
