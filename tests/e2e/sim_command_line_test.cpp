// The standalone programmer simulator's command line.
#include "tests/e2e/terminal.h"

#include <gtest/gtest.h>

namespace {

TEST(SimCommandLine, ABadOptionIsNamed) {
    struct {
        std::vector<std::string> args;
        std::string says;
    } const cases[] = {
        {{"--bogus"}, "norvak-sim: unknown option --bogus\n"},
        {{"--slow"}, "norvak-sim: --slow needs a value\n"},
        {{"--lose-echo", "two"}, "norvak-sim: --lose-echo needs a whole number, not two\n"},
        {{"--pager"}, "norvak-sim: --pager needs a value\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[0]);
        // The program's path goes in front of the case's arguments because the runner executes
        // argv[0] directly, with no PATH search.
        std::vector<std::string> argv = {NORVAK_SIM_PROGRAM};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        PLAIN_RUN run = run_without_terminal(argv);
        EXPECT_EQ(run.status, 2);
        // rfind() with position 0 matches only at the start, so the message must be the first
        // thing on standard error; the usage text checked next may stand anywhere.
        EXPECT_EQ(run.err.rfind(c.says, 0), 0u) << run.err;
        EXPECT_NE(run.err.find("usage: norvak-sim"), std::string::npos);
        EXPECT_EQ(run.out, "");
    }
}

TEST(SimCommandLine, VersionAndHelp) {
    PLAIN_RUN version = run_without_terminal({NORVAK_SIM_PROGRAM, "--version"});
    EXPECT_EQ(version.status, 0);
    // The match stops after the comma and space, so whatever the program prints behind its version
    // number is left open.
    EXPECT_EQ(version.out.rfind("norvak-sim " NORVAK_VERSION ", ", 0), 0u) << version.out;
    PLAIN_RUN help = run_without_terminal({NORVAK_SIM_PROGRAM, "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: norvak-sim", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
}

} // namespace
