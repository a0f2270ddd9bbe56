// norvak run: pager after pager from one record, the capcodes advanced by
// each pager's place, its progress kept in data/NAME.run for a resume.
#include "cli_fixture.h"
#include "image/convert.h"
#include "log/programming_log.h"
#include "register/reservations.h"
#include "term/conio.h"
#include "tests/support/run_texts.h"

#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class Run : public CommandLine {
  protected:
    void SetUp() override {
        CommandLine::SetUp();
        setup_with_code("12345"); // the pager's own code
        ASSERT_EQ(run({"read", "fleet"}), 0) << err;
    }
    int run_with(const std::vector<std::string> &args, ANSWERS &answers) {
        FILE *in = answers.stream();
        int status = run(args, nullptr, in);
        std::fclose(in);
        return status;
    }
    // The run lines of the log.
    static std::vector<std::vector<std::string>> run_lines() {
        std::vector<std::vector<std::string>> lines;
        for (const auto &row : csv_rows(get("data/log.csv")))
            if (row.size() > LOG_OPERATION && row[LOG_OPERATION] == "run") lines.push_back(row);
        return lines;
    }
    // The record as read with a part of it (`from`) made `to`.
    static void change_record(const std::string &from, const std::string &to) {
        std::string record = get("data/fleet.dat");
        std::size_t at = record.find(from);
        ASSERT_NE(at, std::string::npos) << record;
        put("data/fleet.dat", record.replace(at, from.size(), to));
    }
    long capcode_1() {
        PAGER_INFO p;
        std::memset(&p, 0, sizeof p);
        data_to_pager_info(pager().memory, p);
        return std::atol(p.capcode_info[0].capcode);
    }
};

// Five pagers, capcodes 1 and 2 advanced by 16; the third fails on a silent
// programmer, the operator ends the run there and resumes it: every pager
// gets its own capcodes, the failed place is programmed on the resume, and
// the log tells each pager with its serial number.
TEST_F(Run, FivePagersWithAFailureAndAResume) {
    ANSWERS first{{"", "", "", "q"}, [&](std::size_t n) { pager().faults.silent = n == 2; }};
    std::vector<long> programmed; // capcode 1 of each pager as it left the programmer
    const std::string record = get("data/fleet.dat");
    EXPECT_EQ(run_with({"run", "fleet", "--count", "5", "--step", "16", "--advance", "1,2",
                        "--verify", "--serial", "000100"},
                       first),
              1)
        << err;
    EXPECT_TRUE(err.find("pager 3 of 5, capcode 1234599 1234607, serial 000102: Enter programs "
                         "it, s skips it, q ends the run: \n") != std::string::npos)
        << err;
    EXPECT_TRUE(out.find("pager 2 of 5, capcode 1234583 1234591, serial 000101: programmed and "
                         "verified\n") != std::string::npos)
        << out;
    EXPECT_TRUE(out.find("pager 3 of 5, capcode 1234599 1234607, serial 000102: Port Not "
                         "Responding, not programmed\n") != std::string::npos)
        << out;
    EXPECT_TRUE(out.find("2 of 5 pagers programmed, 1 failed, 0 skipped; norvak run fleet "
                         "--resume goes on\n") != std::string::npos)
        << out;
    std::string progress = get("data/fleet.run");
    EXPECT_TRUE(progress.find("\tnext=2\r\n\ttaken=-1\r\n") != std::string::npos) << progress;
    EXPECT_EQ(get("data/fleet.dat"), record) << "a run leaves its record as it is";

    pager().faults = {};
    ANSWERS second{{"", "", ""}, [&](std::size_t n) {
                       if (n > 0) programmed.push_back(capcode_1());
                   }};
    EXPECT_EQ(run_with({"run", "fleet", "--resume"}, second), 0) << err;
    programmed.push_back(capcode_1());
    EXPECT_EQ(programmed, (std::vector<long>{1234599, 1234615, 1234631}));
    EXPECT_TRUE(out.find("5 of 5 pagers programmed, 1 failed, 0 skipped\n") != std::string::npos)
        << out;

    struct LINE {
        const char *result, *capcode_1, *capcode_2, *serial;
    };
    const LINE LINES[] = {
        {"0", "1234567", "1234575", "000100"}, {"0", "1234583", "1234591", "000101"},
        {"1", "1234599", "1234607", "000102"}, {"0", "1234599", "1234607", "000102"},
        {"0", "1234615", "1234623", "000103"}, {"0", "1234631", "1234639", "000104"},
    };
    std::vector<std::vector<std::string>> lines = run_lines();
    ASSERT_EQ(lines.size(), std::size(LINES));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i][LOG_RESULT], LINES[i].result);
        EXPECT_EQ(lines[i][LOG_CAPCODE_1], LINES[i].capcode_1);
        EXPECT_EQ(lines[i][LOG_CAPCODE_1 + 1], LINES[i].capcode_2);
        EXPECT_EQ(lines[i][LOG_CAPCODE_1 + 2], "1234583"); // not advanced
        EXPECT_EQ(lines[i][LOG_FRAME], "7");
        EXPECT_EQ(lines[i][LOG_VERIFIED], std::string(LINES[i].result) == "0" ? "yes" : "no");
        EXPECT_EQ(lines[i][LOG_SERIAL], LINES[i].serial);
        EXPECT_EQ(lines[i][LOG_RECORD], "fleet");
    }
}

// A run that was stopped during a pager (killed, the power gone) does not
// know whether that pager got its capcode: the resume goes past it unless
// the operator says it may be given again.
TEST_F(Run, CapcodeOfAPagerOfUnknownOutcomeIsNotGivenAgain) {
    struct CASE {
        std::vector<std::string> args;
        const char *first_question;
    };
    const CASE CASES[] = {
        {{"run", "fleet", "--resume"}, "pager 4 of 5, capcode 1234591:"},
        {{"run", "fleet", "--resume", "--reuse-unknown"}, "pager 3 of 5, capcode 1234583:"},
    };
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.args.back());
        put("data/fleet.run", run_file("taken=-1", "taken=2"));
        ANSWERS none{{"q"}, nullptr};
        pager().heard.clear();
        EXPECT_EQ(run_with(c.args, none), 5) << err;
        EXPECT_EQ(err.find("Security"), std::string::npos);
        EXPECT_NE(err.find(c.first_question), std::string::npos) << err;
        EXPECT_TRUE(pager().heard.empty());
    }
    // The capcode given up is in the log with why, as is one skipped.
    std::vector<std::vector<std::string>> lines = run_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0][LOG_RESULT], "");
    EXPECT_EQ(lines[0][LOG_RESULT_TEXT], "outcome unknown: the run stopped during it");
    EXPECT_EQ(lines[0][LOG_CAPCODE_1], "1234583");
    put("data/fleet.run", run_file({{"next=2", "next=3"}, {"programmed=2", "programmed=3"}}));
    ANSWERS skip{{"s", "q"}, nullptr};
    run_with({"run", "fleet", "--resume"}, skip);
    lines = run_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1][LOG_RESULT_TEXT], "skipped by the operator");
}

// A run killed while its pager is being programmed: that pager may hold its
// capcode, so the resume gives it to no other pager. The capcode is on disk
// as taken before the first byte of the programming goes out.
TEST_F(Run, RunKilledWhileAPagerIsProgrammedGivesItsCapcodeToNoOther) {
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The second pager's write block has begun: the run dies there.
        ANSWERS answers{{"", "", ""}, [&](std::size_t n) {
                            if (n == 1)
                                pager().on_heard = [&](int8u) {
                                    if (pager().state == SIM_WRITING) raise(SIGKILL);
                                };
                        }};
        _exit(run_with({"run", "fleet", "--count", "3"}, answers));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status))
        << "the run was not killed: it ended with " << WEXITSTATUS(status);
    ASSERT_EQ(run_lines().size(), 1u) << "the first pager is programmed, the second not yet";

    // The run's last pager is programmed; the one given up counts as skipped.
    ANSWERS resume{{""}, nullptr};
    EXPECT_EQ(run_with({"run", "fleet", "--resume"}, resume), 5) << err;
    EXPECT_NE(err.find("the run stopped during pager 2: whether it got capcode 1234575 is "
                       "unknown, so no other pager gets it"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("capcode 1234575:"), std::string::npos) << "asked to give it again:\n"
                                                               << err;
    EXPECT_EQ(capcode_1(), 1234583);
    std::vector<std::vector<std::string>> lines = run_lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1][LOG_RESULT_TEXT], "outcome unknown: the run stopped during it");
    EXPECT_EQ(lines[1][LOG_CAPCODE_1], "1234575");
    EXPECT_EQ(lines[2][LOG_RESULT], "0");
    EXPECT_EQ(lines[2][LOG_CAPCODE_1], "1234583");
}

// A run without --count has no end of its own: it exits 0 when every pager
// it was given was programmed, and not when one was skipped, in this
// session or an earlier one of the run.
TEST_F(Run, RunWithoutACountExitsZeroOnlyWhenNoPagerWasSkipped) {
    struct CASE {
        const char *name;
        std::vector<std::string> first, resumed; // resumed: none when empty
        int status;                              // of the last session
    };
    const CASE CASES[] = {
        {"all programmed", {"", "", "q"}, {}, 0},
        {"one skipped", {"", "s", "", "q"}, {}, 5},
        {"the last one skipped", {"", "s"}, {}, 5},
        {"skipped before the resume", {"s", "q"}, {"", "q"}, 5},
        {"programmed again on the resume", {"", "q"}, {"", "q"}, 0},
    };
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.name);
        std::remove("data/fleet.run");
        remove_log();
        ANSWERS first{c.first, nullptr};
        int status = run_with({"run", "fleet"}, first);
        if (!c.resumed.empty()) {
            ANSWERS resumed{c.resumed, nullptr};
            status = run_with({"run", "fleet", "--resume"}, resumed);
        }
        EXPECT_EQ(status, c.status) << out << err;
    }
}

// What a run refuses before its first pager, nothing sent.
TEST_F(Run, RefusedBeforeTheFirstPager) {
    struct CASE {
        std::vector<std::string> args;
        const char *setup_code; // nullptr: the pager's own
        const char *capcode_1;  // of the record, nullptr: as read
        int status;
        const char *told;
    };
    const CASE CASES[] = {
        {{"--step", "12"}, nullptr, nullptr, 64, "--step takes a multiple of 8"},
        {{"--step", "0"}, nullptr, nullptr, 64, "--step takes a multiple of 8"},
        {{"--advance", "1,7"}, nullptr, nullptr, 64, "--advance takes a list of capcodes 1 to 6"},
        {{"--resume", "--step", "16"}, nullptr, nullptr, 64, "--resume goes on with the run's own"},
        {{"--resume"}, nullptr, nullptr, 66, "no run to resume: there is no data/fleet.run"},
        {{"--serial-step", "2"}, nullptr, nullptr, 64, "--serial-step goes with --serial"},
        {{}, "54321", nullptr, 6, "Security Code Mismatch ! (data/fleet.dat"},
        {{"--step", "8"}, nullptr, "2097151", 65, "the capcodes of pager 2 would pass 2097151"},
    };
    std::string record = get("data/fleet.dat");
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.told);
        setup_with_code(c.setup_code ? c.setup_code : "12345");
        std::string changed = record;
        if (c.capcode_1) changed.replace(changed.find("1234567"), 7, c.capcode_1);
        put("data/fleet.dat", changed);
        std::remove("data/fleet.run");
        std::vector<std::string> args{"run", "fleet"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ANSWERS answers{{"", ""}, nullptr};
        pager().heard.clear();
        EXPECT_EQ(run_with(args, answers), c.status) << err;
        EXPECT_NE(err.find(c.told), std::string::npos) << err;
        // The capcode at the limit still goes to the first pager, and no further.
        EXPECT_EQ(pager().heard.empty(), c.status != 65);
    }
    // A run kept for the record is gone on with, never begun again.
    ANSWERS answers{{"q"}, nullptr};
    EXPECT_EQ(run_with({"run", "fleet"}, answers), 64);
    EXPECT_NE(err.find("data/fleet.run holds a run of this record (1 pagers programmed): "
                       "--resume goes on with it"),
              std::string::npos)
        << err;
}

// A run that would advance a capcode which the record has off would give
// every pager the same capcodes: from the options a usage error, from a run
// file an unusable file; nothing is sent, nothing saved.
TEST_F(Run, AdvancingACapcodeThatIsOffIsRefused) {
    struct CASE {
        std::vector<std::string> args;
        const char *off; // a capcode of the record with its mark made off
        bool run_file;   // a run kept that advances capcode 2
        int status;
        std::string told;
    };
    const CASE CASES[] = {
        {{"--count", "3", "--advance", "2"},
         "capcode[1]=[1234575][ ]",
         false,
         64,
         "norvak: --advance 2: capcode 2 of data/fleet.dat is off; a run advances only capcodes "
         "in use\nTry 'norvak --help'.\n"},
        {{"--count", "3"},
         "capcode[0]=[1234567][ ]",
         false,
         64,
         "norvak: capcode 1 of data/fleet.dat is off; a run advances only capcodes in use: name "
         "them with --advance\nTry 'norvak --help'.\n"},
        {{"--resume"},
         "capcode[1]=[1234575][ ]",
         true,
         65,
         "norvak: data/fleet.run line 4: its run advances capcode 2, off in data/fleet.dat, and a "
         "run advances only capcodes in use; no run goes on from this file, and no pager was "
         "programmed\n"},
    };
    const std::string record = get("data/fleet.dat");
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.told);
        put("data/fleet.dat", record);
        change_record(std::string(c.off).substr(0, 21) + "\xFB]", c.off);
        std::remove("data/fleet.run");
        std::string kept = run_file("advance=1", "advance=1,2");
        if (c.run_file) put("data/fleet.run", kept);
        std::vector<std::string> args{"run", "fleet"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ANSWERS answers{{"", "", ""}, nullptr};
        pager().heard.clear();
        EXPECT_EQ(run_with(args, answers), c.status);
        EXPECT_EQ(err, c.told);
        EXPECT_TRUE(pager().heard.empty());
        EXPECT_EQ(exists("data/fleet.run"), c.run_file);
        if (c.run_file) {
            EXPECT_EQ(get("data/fleet.run"), kept);
        }
    }
}

// A run file that is not as the program writes it is refused with its name
// and the line at fault (status 65), a new run or a resume; nothing is sent.
TEST_F(Run, ARunFileNotAsWrittenIsRefused) {
    struct CASE {
        std::string file;
        std::vector<std::string> args;
        std::string told;
    };
    const std::string AFTER = "; no run goes on from this file, and no pager was programmed\n";
    const CASE CASES[] = {
        {run_file("step=8", "step=7"),
         {"--resume"},
         "norvak: data/fleet.run line 3: step=7: step takes a multiple of 8 from 8 to 2097144" +
             AFTER},
        {"", {"--resume"}, "norvak: data/fleet.run: it holds no run" + AFTER},
        {dos(WHOLE_RUN).substr(0, 60),
         {"--resume"},
         "norvak: data/fleet.run: it ends before the end of its run" + AFTER},
        {std::string("\x1B[2J\x01\n", 6),
         {"--count", "3"},
         "norvak: data/fleet.run line 1 not taken: \\x1B[2J\\x01\nnorvak: data/fleet.run line 1: "
         "\\x1B[2J\\x01: not a key of the run's block" +
             AFTER},
        {run_file("count=5", "count=1"),
         {"--resume"},
         "norvak: data/fleet.run line 7: next=2: next is past count, 1" + AFTER},
    };
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.told);
        put("data/fleet.run", c.file);
        std::vector<std::string> args{"run", "fleet"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ANSWERS answers{{"", "", ""}, nullptr};
        pager().heard.clear();
        EXPECT_EQ(run_with(args, answers), 65);
        EXPECT_EQ(err, c.told);
        EXPECT_EQ(out, "");
        EXPECT_TRUE(pager().heard.empty());
        EXPECT_EQ(get("data/fleet.run"), c.file);
        EXPECT_FALSE(exists("data/log.csv") && !run_lines().empty());
    }
}

// A pager whose programming ended after the capcode block had gone to the
// programmer (Ctrl-C, a signal, a fault, a failed verify) may hold its
// capcode: the run says so and ends, its log line says so, and the resume
// gives the next pager the next capcode. One stopped before any block did
// not get it, and the resume gives it to the next pager.
TEST_F(Run, APagerThatMayBePartlyProgrammedKeepsItsCapcode) {
    struct CASE {
        const char *what;
        std::function<void()> fault;
        std::vector<std::string> args;
        int status;
        const char *outcome;
        bool partly;
        long held;           // capcode 1 in the pager after it
        const char *resumed; // the resume's first question
    };
    // The programmer has heard the greeting, e, the write command and the
    // first block with its checksum: it has written the capcodes.
    const std::size_t BLOCK_TAKEN = 16 + 1 + 3 + 104 + 1;
    auto signal_at = [this](std::size_t heard, int sig) {
        return [this, heard, sig] {
            pager().on_heard = [this, heard, sig](int8u) {
                if (pager().heard.size() == heard) raise(sig);
            };
        };
    };
    const CASE CASES[] = {
        {"Ctrl-C after the capcode block",
         signal_at(BLOCK_TAKEN, SIGINT),
         {},
         5,
         "User Aborted, may be partly programmed",
         true,
         1000007,
         "pager 2 of 3, capcode 1000015:"},
        {"SIGTERM after the capcode block",
         signal_at(BLOCK_TAKEN + 2, SIGTERM),
         {},
         5,
         "User Aborted, may be partly programmed",
         true,
         1000007,
         "pager 2 of 3, capcode 1000015:"},
        {"the programmer stops in the block",
         [this] { pager().faults.stop_after = 40; },
         {},
         1,
         "Port Not Responding, may be partly programmed",
         true,
         1234567,
         "pager 2 of 3, capcode 1000015:"},
        {"the verify finds a byte not as programmed",
         [this] { pager().faults.wrong_byte = 3; },
         {"--verify"},
         4,
         "Verify Error, may be partly programmed",
         true,
         1000007,
         "pager 2 of 3, capcode 1000015:"},
        {"Ctrl-C before any block",
         signal_at(10, SIGINT),
         {},
         5,
         "User Aborted, not programmed",
         false,
         1234567,
         "pager 1 of 3, capcode 1000007:"},
    };
    change_record("1234567", "1000007");
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.what);
        std::remove("data/fleet.run");
        remove_log();
        programmer_sample(pager().memory);
        pager().heard.clear();
        c.fault();
        std::vector<std::string> args{"run", "fleet", "--count", "3"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ANSWERS one{{""}, nullptr};
        EXPECT_EQ(run_with(args, one), c.status) << err;
        EXPECT_EQ(capcode_1(), c.held);
        pager().on_heard = nullptr;
        pager().faults = {};
        while (kbhit())
            getch();
        EXPECT_NE(out.find(std::string("pager 1 of 3, capcode 1000007: ") + c.outcome + "\n"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("0 of 3 pagers programmed, 1 failed, 0 skipped; norvak run fleet "
                           "--resume goes on\n"),
                  std::string::npos)
            << out;
        EXPECT_NE(get("data/fleet.run").find(c.partly ? "\ttaken=0\r\n" : "\ttaken=-1\r\n"),
                  std::string::npos);
        std::vector<std::vector<std::string>> lines = run_lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0][LOG_RESULT], c.partly ? "" : "5");
        EXPECT_EQ(lines[0][LOG_RESULT_TEXT], c.partly ? c.outcome : "User Aborted");
        EXPECT_EQ(lines[0][LOG_CAPCODE_1], "1000007");

        ANSWERS end{{"q"}, nullptr};
        EXPECT_EQ(run_with({"run", "fleet", "--resume"}, end), 5) << err;
        EXPECT_NE(err.find(c.resumed), std::string::npos) << err;
        EXPECT_EQ(err.find("whether it got capcode 1000007 is unknown") != std::string::npos,
                  c.partly)
            << err;
    }
}

// The summary: this session's pagers, each column as wide as what it holds,
// and serial numbers only when the run gives them.
TEST_F(Run, TheSummaryShowsTheCapcodesThatAdvanced) {
    struct CASE {
        std::vector<std::string> args, answers;
        std::string summary;
    };
    const CASE CASES[] = {
        {{"--count", "2"},
         {"", ""},
         "\nPager  Capcodes  Outcome\n"
         "1      1234567   programmed\n"
         "2      1234575   programmed\n"
         "2 of 2 pagers programmed, 0 failed, 0 skipped\n"},
        {{"--count", "2", "--step", "16", "--advance", "1,2", "--serial", "000100"},
         {"", "s"},
         "\nPager  Capcodes         Serial  Outcome\n"
         "1      1234567 1234575  000100  programmed\n"
         "2      1234583 1234591  000101  skipped\n"
         "1 of 2 pagers programmed, 0 failed, 1 skipped\n"},
    };
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.summary);
        std::remove("data/fleet.run");
        remove_log();
        std::vector<std::string> args{"run", "fleet"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ANSWERS answers{c.answers, nullptr};
        run_with(args, answers);
        ASSERT_GE(out.size(), c.summary.size()) << out;
        EXPECT_EQ(out.substr(out.size() - c.summary.size()), c.summary) << out;
    }
}

// --read-first: each pager read after its Enter and kept in data/reads/. The
// pager just programmed, still in the programmer, holds the capcodes of the
// place before and is not programmed again; nor is another operator's. Each
// refusal is told and the operator asked again for the same place, until a
// new pager is put in.
TEST_F(Run, ReadFirstRefusesThePagerItProgrammedAndAnotherOperators) {
    int8u foreign[128], fresh[128];
    programmer_factory(foreign); // security code 58316
    PAGER_INFO ours;
    std::memset(&ours, 0, sizeof ours);
    programmer_sample(fresh);
    data_to_pager_info(fresh, ours);
    std::memcpy(ours.capcode_info[0].capcode, "2000000", 8);
    pager_info_to_data(ours, fresh);
    ANSWERS answers{{"", "", "", "", "q"}, [&](std::size_t n) {
                        if (n == 2) std::memcpy(pager().memory, foreign, 128);
                        if (n == 3) {
                            EXPECT_EQ(std::memcmp(pager().memory, foreign, 128), 0)
                                << "another operator's pager is left as it is";
                            std::memcpy(pager().memory, fresh, 128);
                        }
                    }};
    EXPECT_EQ(run_with({"run", "fleet", "--count", "3", "--read-first"}, answers), 5) << err;
    EXPECT_EQ(capcode_1(), 1234575);
    std::vector<std::string> kept = kept_reads();
    ASSERT_EQ(kept.size(), 5u) << "the read of the fixture and one a pager";
    auto copy = [&](std::size_t n) { return "data/reads/" + kept[n].substr(11); };
    const std::string QUESTION_2 =
        "pager 2 of 3, capcode 1234575: Enter programs it, s skips it, q ends the run: \n";
    EXPECT_EQ(err, "pager 1 of 3, capcode 1234567: Enter programs it, s skips it, q ends the run: "
                   "\n" +
                       QUESTION_2 +
                       "norvak: the pager holds capcode 1234567, which this run gave pager 1: "
                       "it is that pager, still in the programmer; it is kept in " +
                       copy(2) + " and nothing was programmed: put in the next pager\n" +
                       QUESTION_2 +
                       "norvak: the pager holds another operator's configuration (its security "
                       "code is not the setup's); it is kept in " +
                       copy(3) + " and nothing was programmed: --overwrite programs over it\n" +
                       QUESTION_2 + "norvak: the pager held another configuration, kept in " +
                       copy(4) + "\n" +
                       "pager 3 of 3, capcode 1234583: Enter programs it, s skips it, q ends the "
                       "run: \n");
    EXPECT_EQ(get(kept[3]), std::string(reinterpret_cast<char *>(foreign), 128));
    EXPECT_EQ(get(kept[4]), std::string(reinterpret_cast<char *>(fresh), 128));
    EXPECT_TRUE(out.find("pager 2 of 3, capcode 1234575: holds pager 1's capcodes, not "
                         "programmed\npager 2 of 3, capcode 1234575: another operator's pager, "
                         "not programmed\npager 2 of 3, capcode 1234575: programmed\n") !=
                std::string::npos)
        << out;
    EXPECT_TRUE(out.find("2 of 3 pagers programmed, 0 failed, 0 skipped; ") != std::string::npos)
        << out;
    // The refused pagers' reads are in the log with what they held.
    std::vector<std::string> operations, capcodes;
    for (const auto &row : csv_rows(get("data/log.csv")))
        if (row.size() > LOG_CAPCODE_1 && row[LOG_OPERATION] != "operation") {
            operations.push_back(row[LOG_OPERATION]);
            capcodes.push_back(row[LOG_CAPCODE_1]);
        }
    EXPECT_EQ(operations, (std::vector<std::string>{"read", "run", "read", "read", "run"}));
    EXPECT_EQ(capcodes[2], "1234567");
    EXPECT_EQ(capcodes[4], "1234575");
}

// --overwrite in a run: another operator's pager is programmed over, what it
// held kept all the same. Without --read-first nothing is read, so nothing
// would be kept: a usage error.
TEST_F(Run, ReadFirstWithOverwriteProgramsOverAnotherOperatorsPager) {
    programmer_factory(pager().memory); // security code 58316
    pager().heard.clear();
    ANSWERS none{{"", "q"}, nullptr};
    EXPECT_EQ(run_with({"run", "fleet", "--count", "2", "--overwrite"}, none), 64);
    EXPECT_EQ(err, "norvak: --overwrite goes with --read-first in a run: without it no pager is "
                   "read first\nTry 'norvak --help'.\n");
    EXPECT_TRUE(pager().heard.empty());
    ANSWERS answers{{"", "q"}, nullptr};
    EXPECT_EQ(run_with({"run", "fleet", "--count", "2", "--read-first", "--overwrite"}, answers), 5)
        << err;
    EXPECT_EQ(capcode_1(), 1234567);
    std::vector<std::string> kept = kept_reads();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_NE(err.find("norvak: the pager held another operator's configuration, kept in data/" +
                       kept[1].substr(5) + "; it is programmed over, as --overwrite asks\n"),
              std::string::npos)
        << err;
    EXPECT_NE(out.find("pager 1 of 2, capcode 1234567: programmed\n"), std::string::npos) << out;
}

// --read-first with no programmer: the read fails, nothing is programmed, and
// the place stays for the next Enter, as after a programming that sent nothing.
TEST_F(Run, ReadFirstThatCannotReadProgramsNothing) {
    ANSWERS answers{{"", "q"}, [&](std::size_t n) { pager().faults.silent = n == 0; }};
    EXPECT_EQ(run_with({"run", "fleet", "--count", "2", "--read-first"}, answers), 1) << err;
    EXPECT_NE(err.find("norvak: Port Not Responding\nnorvak: the pager was not read, so nothing "
                       "was programmed\npager 1 of 2, capcode 1234567: Enter programs it"),
              std::string::npos)
        << err;
    EXPECT_NE(out.find("pager 1 of 2, capcode 1234567: Port Not Responding, not programmed\n"),
              std::string::npos)
        << out;
    std::vector<std::vector<std::string>> lines = run_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0][LOG_RESULT], "1");
    EXPECT_EQ(kept_reads().size(), 1u) << "only the fixture's read";
}

} // namespace

namespace {

// A finished run goes on with --resume --count N to N pagers, each with the
// capcodes of its place; a smaller count is refused, nothing sent. A run
// kept for the record points to --resume and --status, never to removing
// its file.
TEST_F(Run, AFinishedRunIsExtendedWithResumeAndACount) {
    ANSWERS first{{"", ""}, nullptr};
    ASSERT_EQ(run_with({"run", "fleet", "--count", "2"}, first), 0) << err;
    ANSWERS none{{}, nullptr};
    EXPECT_EQ(run_with({"run", "fleet"}, none), 64);
    EXPECT_EQ(err.find("remove"), std::string::npos) << err;
    EXPECT_NE(err.find("--resume --count N extends it, --status tells where it stands"),
              std::string::npos)
        << err;

    pager().heard.clear();
    EXPECT_EQ(run_with({"run", "fleet", "--resume", "--count", "1"}, none), 64);
    EXPECT_NE(err.find("--count 1: data/fleet.run holds 2 places already"), std::string::npos)
        << err;
    EXPECT_TRUE(pager().heard.empty());

    std::vector<long> programmed;
    ANSWERS more{{"", ""}, [&](std::size_t n) {
                     if (n > 0) programmed.push_back(capcode_1());
                 }};
    EXPECT_EQ(run_with({"run", "fleet", "--resume", "--count", "4"}, more), 0) << err;
    programmed.push_back(capcode_1());
    EXPECT_EQ(programmed, (std::vector<long>{1234583, 1234591}));
    EXPECT_NE(out.find("4 of 4 pagers programmed, 0 failed, 0 skipped\n"), std::string::npos)
        << out;
}

// --status tells where the run stands from its file, sends nothing, and
// exits as a resume would find the file.
TEST_F(Run, StatusTellsWhereTheRunStands) {
    struct CASE {
        const char *what;
        std::string file; // data/fleet.run; empty: none
        int status;
        std::vector<std::string> told; // on out, or err when status is not 0
    };
    const CASE CASES[] = {
        {"two of five",
         run_file("serial_step=1", "serial=000100\n\tserial_step=1"),
         0,
         {"Run              data/fleet.run\n", "Count            5\n",
          "Step             8, capcodes 1 advance\n",
          "Pagers           2 programmed, 0 failed, 0 skipped\n", "Unknown          none\n",
          "Next             pager 3 of 5, capcode 1234583, serial 000102; norvak run fleet "
          "--resume goes on\n",
          "Last pager       pager 2 of 5, capcode 1234575, serial 000101\n"}},
        {"stopped during the third",
         run_file("taken=-1", "taken=2"),
         0,
         {"Unknown          pager 3 of 5, capcode 1234583: the run stopped during it",
          "Next             pager 4 of 5, capcode 1234591;"}},
        {"finished",
         run_file({{"next=2", "next=5"}, {"programmed=2", "programmed=5"}}),
         0,
         {"Next             none: the run is finished; norvak run fleet --resume --count N "
          "extends it\n",
          "Last pager       pager 5 of 5, capcode 1234599\n"}},
        {"no count, none yet",
         run_file({{"count=5", "count=0"}, {"next=2", "next=0"}, {"programmed=2", "programmed=0"}}),
         0,
         {"Count            none: until q or the input ends\n", "Last pager       none yet\n",
          "Next             pager 1, capcode 1234567;"}},
        {"no run", "", 66, {"norvak: no run: there is no data/fleet.run\n"}},
        {"unsound",
         run_file("next=2", "next=3"),
         65,
         {"data/fleet.run line 7: next=3: next is the pagers programmed and skipped, 2"}},
    };
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.what);
        std::remove("data/fleet.run");
        if (!c.file.empty()) put("data/fleet.run", c.file);
        pager().heard.clear();
        EXPECT_EQ(run({"run", "fleet", "--status"}), c.status) << err;
        for (const std::string &told : c.told)
            EXPECT_NE((c.status ? err : out).find(told), std::string::npos) << out << err;
        EXPECT_TRUE(pager().heard.empty());
        if (!c.file.empty()) {
            EXPECT_EQ(get("data/fleet.run"), c.file) << "--status changes nothing";
        }
    }
    EXPECT_EQ(run({"run", "fleet", "--status", "--count", "3"}), 64);
    EXPECT_NE(err.find("--status tells where the run stands"), std::string::npos) << err;
}

// A customer's list: exactly its capcodes, in its order, in the place of
// capcode 1 (the record's individual one); capcode 2 and the rest shared.
// Stopped and resumed, it goes on with the list kept beside the run.
TEST_F(Run, ACustomersListInItsOrder) {
    put("hospital.csv", "Serial,Ward,Holder,Capcode\r\n"
                        "000011,3,\"Smith, Dr.\",1300007\r\n"
                        "000012,4,,1300023\r\n"
                        ",5,Night desk,1300015\r\n");
    ANSWERS first{{"", "q"}, nullptr};
    EXPECT_EQ(run_with({"run", "fleet", "--capcodes", "hospital.csv"}, first), 5) << err;
    EXPECT_NE(err.find("pager 1 of 3, capcode 1300007, serial 000011, for Smith, Dr.: Enter"),
              std::string::npos)
        << err;
    EXPECT_EQ(get("data/fleet.lst"), dos("begin list\n"
                                         "\tpager[0]=[1300007][Smith, Dr.][000011]\n"
                                         "\tpager[1]=[1300023][][000012]\n"
                                         "\tpager[2]=[1300015][Night desk][]\n"
                                         "end list;\n"));
    EXPECT_NE(get("data/fleet.run").find("\tlist=yes\r\n"), std::string::npos);
    ASSERT_EQ(run({"run", "fleet", "--status"}), 0) << err;
    EXPECT_NE(out.find("List             capcode 1 of each pager from data/fleet.lst\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Next             pager 2 of 3, capcode 1300023, serial 000012; "),
              std::string::npos)
        << out;
    EXPECT_EQ(run({"run", "fleet", "--resume", "--count", "5"}), EXIT_USAGE);
    EXPECT_NE(err.find("is the run of a customer's list of 3 pagers, data/fleet.lst, and goes on "
                       "to its end only"),
              std::string::npos)
        << err;
    // A list that is no longer as the run wrote it: no run goes on from it.
    const std::string list = get("data/fleet.lst");
    put("data/fleet.lst", dos("begin list\n\tpager[0]=[1300007][Smith, Dr.][000011]\nend list;\n"));
    EXPECT_EQ(run({"run", "fleet", "--resume"}), EXIT_NOTHING_USABLE);
    EXPECT_NE(err.find("data/fleet.run: its list of pagers, fleet.lst beside it, does not hold "
                       "its count of pagers; no run goes on from this file"),
              std::string::npos)
        << err;
    put("data/fleet.lst", list);
    ANSWERS rest{{"", ""}, nullptr};
    EXPECT_EQ(run_with({"run", "fleet", "--resume"}, rest), 0) << err;
    auto lines = run_lines();
    ASSERT_EQ(lines.size(), 3u);
    const char *const CAPCODES[3][2] = {
        {"1300007", "000011"}, {"1300023", "000012"}, {"1300015", ""}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[i][LOG_CAPCODE_1], CAPCODES[i][0]);
        EXPECT_EQ(lines[i][LOG_CAPCODE_1 + 1], "1234575") << "the shared capcode as it is";
        EXPECT_EQ(lines[i][LOG_SERIAL], CAPCODES[i][1]);
    }
    EXPECT_EQ(capcode_1(), 1300015);
    EXPECT_NE(out.find("3 of 3 pagers programmed"), std::string::npos) << out;
    // The register keeps each pager's holder for the delivery list.
    const char *const HOLDERS[3] = {"Smith, Dr.", "", "Night desk"};
    for (int i = 0; i < 3; ++i) {
        CAPCODE_HOLDER holder;
        std::string why, kept = "not asked";
        ASSERT_TRUE(who_holds(std::atol(CAPCODES[i][0]), holder, why)) << why;
        ASSERT_TRUE(holder.held);
        EXPECT_EQ(holder.pager.serial, CAPCODES[i][1]);
        ASSERT_TRUE(pager_holder(holder.pager.id, kept, why)) << why;
        EXPECT_EQ(kept, HOLDERS[i]);
    }
    // A label printed again from the register names the holder too.
    ASSERT_EQ(run({"label", "--capcode", "1300007", "--out", "again.txt"}), 0) << err;
    EXPECT_NE(get("again.txt").find("Smith, Dr."), std::string::npos) << get("again.txt");
}

// Every row at fault is told with its line and nothing is programmed, not
// even the rows before it; --skip-bad programs the others.
TEST_F(Run, ACustomersListWithFaults) {
    // The register gives 1300015 to a pager programmed before, which has no
    // serial: a row with a serial is another pager.
    change_record("1234567", "1300015");
    ASSERT_EQ(run({"program", "fleet"}), 0) << err;
    change_record("1300015", "1234567");
    const std::string before = get("data/log.csv");
    put("list.csv", "1300007,Ward 1,000001\n"
                    "1300006,Ward 2,\n"
                    "1300015,Ward 3,000003\n"
                    "1300007,Ward 4,\n"
                    "x,,\n"
                    "1300031,Ward 6,000001\n"
                    "1300039\n");
    ANSWERS none{};
    EXPECT_EQ(run_with({"run", "fleet", "--capcodes", "list.csv"}, none), EXIT_NOTHING_USABLE);
    EXPECT_EQ(err.rfind("norvak: list.csv line 2: capcode 1300006 is in frame 6, the record's "
                        "shared capcodes in frame 7 (a pager's capcodes share one frame)\n",
                        0),
              0u)
        << err;
    for (const char *told :
         {"list.csv line 3: capcode 1300015 is ",
          "list.csv line 4: capcode 1300007 is on an earlier line too",
          "list.csv line 5: capcode \"x\" is not a number",
          "list.csv line 6: serial 000001 is on an earlier line too",
          "list.csv: 5 of its rows are not taken, and no pager was programmed: correct them, or "
          "--skip-bad programs the other 2"})
        EXPECT_NE(err.find(told), std::string::npos) << told << "\n" << err;
    EXPECT_EQ(get("data/log.csv"), before);
    EXPECT_FALSE(exists("data/fleet.run"));
    EXPECT_FALSE(exists("data/fleet.lst"));
    ANSWERS both{{"", ""}, nullptr};
    EXPECT_EQ(run_with({"run", "fleet", "--capcodes", "list.csv", "--skip-bad"}, both), 0) << err;
    auto lines = run_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0][LOG_CAPCODE_1], "1300007");
    EXPECT_EQ(lines[1][LOG_CAPCODE_1], "1300039");
}

TEST_F(Run, ACustomersListRefused) {
    put("list.csv", "1300007\n");
    struct CASE {
        std::vector<std::string> args;
        int status;
        const char *told;
    };
    const CASE CASES[] = {
        {{"--capcodes", "list.csv", "--count", "2"}, 64, "give none of --resume, --count"},
        {{"--capcodes", "list.csv", "--resume"}, 64, "give none of --resume, --count"},
        {{"--skip-bad"}, 64, "--skip-bad goes with --capcodes"},
        {{"--capcodes", "no-such.csv"}, 66, "no list no-such.csv: "},
        {{"--capcodes", "."}, 77, "cannot read .: "},
    };
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.told);
        std::vector<std::string> args{"run", "fleet"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(run(args), c.status) << err;
        EXPECT_NE(err.find(c.told), std::string::npos) << err;
    }
    ASSERT_EQ(run({"roles", "fleet", "--individual", "1,2"}), 0) << err;
    EXPECT_EQ(run({"run", "fleet", "--capcodes", "list.csv"}), 64);
    EXPECT_NE(err.find("--capcodes gives each pager one capcode of its own, and data/fleet.dat has "
                       "2 (individual 1,2): norvak roles fleet --individual K makes it one"),
              std::string::npos)
        << err;
    EXPECT_FALSE(exists("data/fleet.run"));
}

} // namespace
