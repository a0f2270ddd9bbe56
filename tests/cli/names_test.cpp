// norvak name NAME: the customer line and the capcodes' names of a
// record's labels, kept in data/NAME.nam beside the record; show tells them.
#include "cli_fixture.h"

namespace {

using NameCommand = Records;

// The record as read holds capcodes 1 to 4 in use.
TEST_F(NameCommand, SetToldClearedAndKeptBesideTheRecord) {
    ASSERT_EQ(run({"name", "fleet"}), 0) << err;
    EXPECT_EQ(out, "data/fleet.dat: none (no data/fleet.nam)\n");
    ASSERT_EQ(run({"name", "fleet", "--customer", "  St. Mary's #2; Ward=3  "}), 0) << err;
    EXPECT_EQ(out, "data/fleet.dat: customer \"St. Mary's #2; Ward=3\" (data/fleet.nam)\n");
    ASSERT_EQ(run({"name", "fleet", "--capcode", "3", "Cardiac team"}), 0) << err;
    ASSERT_EQ(run({"name", "--capcode=1", "fleet", "All staff"}), 0) << err;
    ASSERT_EQ(run({"name", "fleet", "--capcode", "6", "Spare"}), 0) << err;
    EXPECT_EQ(out, "data/fleet.dat: customer \"St. Mary's #2; Ward=3\"; capcode 1 \"All staff\", "
                   "capcode 3 \"Cardiac team\", capcode 6 (off: on no label) \"Spare\" "
                   "(data/fleet.nam)\n");
    EXPECT_EQ(get("data/fleet.nam"), dos("begin names\n"
                                         "\tcustomer=[St. Mary's #2; Ward=3]\n"
                                         "\tcapcode[0]=[All staff]\n"
                                         "\tcapcode[2]=[Cardiac team]\n"
                                         "\tcapcode[5]=[Spare]\n"
                                         "end names;\n"));
    EXPECT_EQ(get("data/fleet.dat"), record) << "the record's file stays as it is";
    // show tells them on a line after all it showed before.
    ASSERT_EQ(run({"show", "fleet"}), 0) << err;
    EXPECT_NE(out.find(")\nNames            customer \"St. Mary's #2; Ward=3\"; capcode 1 "),
              std::string::npos)
        << out;
    EXPECT_EQ(out.substr(out.size() - 17), "(data/fleet.nam)\n") << "the last line";
    // An empty TEXT clears a name.
    ASSERT_EQ(run({"name", "fleet", "--customer", ""}), 0) << err;
    ASSERT_EQ(run({"name", "fleet", "--capcode", "6", ""}), 0) << err;
    EXPECT_EQ(out, "data/fleet.dat: capcode 1 \"All staff\", capcode 3 \"Cardiac team\" "
                   "(data/fleet.nam)\n");
    // A file that names hold what a terminal would not show as it is: shown
    // as the table shows a record's text.
    put("data/fleet.nam", dos("begin names\n\tcustomer=[A\x1B"
                              "B]\n\tcapcode[9]=[X]\nend names;\n"));
    ASSERT_EQ(run({"name", "fleet"}), 0) << err;
    EXPECT_EQ(out, "data/fleet.dat: customer \"A\\x1BB\" (data/fleet.nam); data/fleet.nam: line 3 "
                   "not taken\n");
}

// What is refused: nothing is written.
TEST_F(NameCommand, Refused) {
    struct CASE {
        std::vector<std::string> args;
        int status;
        const char *told;
    };
    const CASE CASES[] = {
        {{"--capcode", "7", "X"}, 64, "name takes --capcode K TEXT: a capcode K 1 to 6"},
        {{"--capcode", "0", "X"}, 64, "name takes --capcode K TEXT"},
        {{"--capcode", "2"}, 64, "name takes --capcode K TEXT"},
        {{"--capcode", "2", "X", "Y"}, 64, "too many arguments: Y"},
        {{"Night"}, 64, "too many arguments: Night"},
        {{"--customer"}, 64, "--customer takes the customer's line"},
        {{"--customer", "a\x1B[2Jb"}, 64, "--customer a\\x1B[2Jb: it holds a control byte"},
        {{"--customer", "Ward [3]"}, 64, "it holds a bracket, which the names file keeps it in"},
        {{"--customer", std::string(50, 'c')},
         64,
         "it is 50 bytes long, and a name is 49 at most, to fit its label line"},
        {{"--capcode", "1", std::string(29, 'n')}, 64, "and a name is 28 at most"},
        {{"--individual", "1"}, 64, "--individual is for roles"},
    };
    put("data/fleet.nam", dos("begin names\n\tcapcode[1]=[Night]\nend names;\n"));
    const std::string kept = get("data/fleet.nam");
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.told);
        std::vector<std::string> args{"name", "fleet"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(run(args), c.status);
        EXPECT_NE(err.find(c.told), std::string::npos) << err;
        EXPECT_EQ(get("data/fleet.nam"), kept);
    }
    EXPECT_EQ(run({"name", "nosuch", "--customer", "X"}), 66);
    EXPECT_FALSE(exists("data/nosuch.nam"));
}

} // namespace
