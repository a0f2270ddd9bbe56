// norvak roles NAME: which capcodes of a record are each pager's own, kept
// in data/NAME.rol beside the record with --individual; show tells them.
#include "cli_fixture.h"
#include "tests/support/run_texts.h"

namespace {

using RolesCommand = Records;

// The record as read holds capcodes 1 to 4 in use; the roles come from the
// roles file, the run's advance, or capcode 1, and --individual keeps them
// in data/fleet.rol, never in the record's own file.
TEST_F(RolesCommand, SetToldAndKeptBesideTheRecord) {
    ASSERT_EQ(run({"roles", "fleet"}), 0) << err;
    EXPECT_EQ(out, "data/fleet.dat: individual 1, shared 2,3,4 (by default: no data/fleet.rol and "
                   "no run)\n");
    put("data/fleet.run", run_file("advance=1", "advance=1,2"));
    ASSERT_EQ(run({"roles", "fleet"}), 0) << err;
    EXPECT_EQ(out, "data/fleet.dat: individual 1,2, shared 3,4 (the capcodes data/fleet.run "
                   "advances)\n");
    ASSERT_EQ(run({"roles", "fleet", "--individual", "1,3"}), 0) << err;
    EXPECT_EQ(out, "data/fleet.dat: individual 1,3, shared 2,4 (data/fleet.rol)\n");
    EXPECT_EQ(get("data/fleet.rol"), dos("begin roles\n\tindividual=1,3\nend roles;\n"));
    ASSERT_EQ(run({"roles", "fleet", "--individual", "none"}), 0) << err;
    EXPECT_EQ(out, "data/fleet.dat: individual none, shared 1,2,3,4 (data/fleet.rol)\n");
    EXPECT_EQ(get("data/fleet.dat"), record) << "the record's file stays as it is";
    // show tells them on its last line, after all it showed before.
    ASSERT_EQ(run({"show", "fleet"}), 0) << err;
    EXPECT_NE(out.find("User msg.code    [U]\nRoles            individual none, shared 1,2,3,4 "
                       "(data/fleet.rol)\n"),
              std::string::npos)
        << out;
    // A roles file that is not as written is told, and not taken.
    put("data/fleet.rol", dos("begin roles\n\tindividual=9\nend roles;\n"));
    ASSERT_EQ(run({"roles", "fleet"}), 0) << err;
    EXPECT_EQ(out, "data/fleet.dat: individual 1,2, shared 3,4 (the capcodes data/fleet.run "
                   "advances); data/fleet.rol is not taken: line 2: individual takes capcodes 1 "
                   "to 6 apart by commas, or none\n");
}

// What --individual refuses: nothing is written.
TEST_F(RolesCommand, Refused) {
    struct CASE {
        std::vector<std::string> args;
        int status;
        const char *told;
    };
    const CASE CASES[] = {
        {{"--individual", "1,7"},
         64,
         "--individual takes a list of capcodes 1 to 6, 1,3 say, "
         "or none"},
        {{"--individual", "1,,2"}, 64, "--individual takes a list"},
        {{"--individual", "5"},
         6,
         "--individual 5: capcode 5 of data/fleet.dat is off, and only "
         "a capcode in use is a pager's own; data/fleet.rol is as it "
         "was"},
        {{"--individual", "2,6"}, 6, "capcode 6 of data/fleet.dat is off"},
        {{"--count", "2"}, 64, "--count is for run"},
    };
    put("data/fleet.rol", dos("begin roles\n\tindividual=2\nend roles;\n"));
    const std::string kept = get("data/fleet.rol");
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.told);
        std::vector<std::string> args{"roles", "fleet"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(run(args), c.status);
        EXPECT_NE(err.find(c.told), std::string::npos) << err;
        EXPECT_EQ(get("data/fleet.rol"), kept);
    }
    EXPECT_EQ(run({"roles", "nosuch", "--individual", "1"}), 66);
    EXPECT_FALSE(exists("data/nosuch.rol"));
}

} // namespace
