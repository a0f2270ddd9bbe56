// The rules of a production run on real files in a temporary folder, the
// operator and the programmer played by callbacks: which pager gets which
// capcodes, the place taken on disk before each programming, skips, a
// resume after a stop at any moment, and how the run ended.
#include "log/programming_log.h"
#include "runs/production_run.h"
#include "tests/support/temp_folder.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <set>

namespace {

const char *const NAME = "fleet";

// A record with capcode 1 at 1234567 and capcode 2 at 1234575, both in use.
PAGER_INFO record_at(const char *capcode_1 = "1234567") {
    PAGER_INFO record;
    std::memset(&record, 0, sizeof record);
    for (int i = 0; i < 6; ++i)
        std::snprintf(record.capcode_info[i].capcode, sizeof record.capcode_info[i].capcode, "%s",
                      i == 0   ? capcode_1
                      : i == 1 ? "1234575"
                               : "0000008");
    for (int i = 0; i < 2; ++i)
        std::memcpy(record.capcode_info[i].capcode_on, "\xFB", 2);
    return record;
}

RUN_INFO settings(int32 count, int32 step = 8, bool second_too = false, const char *serial = "") {
    RUN_INFO run;
    run_defaults(run);
    run.count = count;
    run.step = step;
    run.advance[1] = second_too;
    std::snprintf(run.serial, sizeof run.serial, "%s", serial);
    return run;
}

// The run as data\fleet.run holds it now.
RUN_INFO on_disk() {
    RUN_INFO run;
    EXPECT_EQ(read_run(run, NAME).file, RECORD_OPENED);
    return run;
}

// One answer of the operator and, when it is Enter, the programming's result.
struct STEP {
    RUN_ANSWER answer;
    int16 result = 0;
};

// The operator and the programmer: the answers in turn (then the end of the
// input), and what each callback saw. `moment` is told at each callback
// ("ask", "program", "done"), once it has taken what it was given.
struct FAKE {
    std::vector<STEP> steps{};
    std::function<void(const std::string &)> moment{};
    std::size_t next = 0;
    std::vector<int32> asked{}, programmed{}; // places
    std::vector<std::string> capcodes{};      // of each pager programmed, as the run lists them
    std::vector<std::string> serials{};       // the serial number in each pager programmed
    std::vector<RUN_OUTCOME> outcomes{};

    static RUN_ANSWER ask(void *caller, const RUN_INFO &run, const RUN_PAGER &pager) {
        FAKE &f = *static_cast<FAKE *>(caller);
        EXPECT_EQ(pager.place, run.next);
        EXPECT_EQ(on_disk().taken, -1) << "no place taken while the operator is asked";
        f.asked.push_back(pager.place);
        if (f.moment) f.moment("ask");
        return f.next < f.steps.size() ? f.steps[f.next++].answer : ANSWER_END;
    }
    static int16 program(void *caller, const RUN_INFO &, const RUN_PAGER &pager) {
        FAKE &f = *static_cast<FAKE *>(caller);
        EXPECT_EQ(on_disk().taken, pager.place) << "the place is taken on disk before programming";
        f.programmed.push_back(pager.place);
        f.capcodes.push_back(pager.capcodes);
        f.serials.push_back(pager.pager.serial_number);
        if (f.moment) f.moment("program");
        return f.steps[f.next - 1].result;
    }
    static void done(void *caller, const RUN_INFO &, const RUN_PAGER &pager) {
        FAKE &f = *static_cast<FAKE *>(caller);
        f.outcomes.push_back(pager.outcome);
        if (f.moment) f.moment("done");
    }
    RUN_CALLS calls() { return {this, ask, program, done}; }
};

// The run lines of the programming log: why each pager was given up, with
// capcode 1 (the fake programmer logs nothing of its own).
std::vector<std::pair<std::string, std::string>> given_up() {
    std::vector<std::pair<std::string, std::string>> lines;
    for (const auto &row : csv_rows(get("data/log.csv")))
        if (row.size() == LOG_COLUMNS && row[LOG_OPERATION] == "run")
            lines.push_back({row[LOG_RESULT_TEXT], row[LOG_CAPCODE_1]});
    return lines;
}

class ProductionRun : public TempFolder {
  protected:
    void SetUp() override {
        TempFolder::SetUp();
        put("data/keep", "");
    }
    static PRODUCTION_RUN begin(const RUN_INFO &settings, bool resume = false,
                                bool reuse_unknown = false, const PAGER_INFO &base = record_at()) {
        return begin_run(NAME, base, settings, resume, reuse_unknown);
    }
};

const STEP ENTER{ANSWER_PROGRAM, 0}, SKIP{ANSWER_SKIP, 0}, END{ANSWER_END, 0};
const STEP SILENT{ANSWER_PROGRAM, 1};  // Port Not Responding
const STEP ABORTED{ANSWER_PROGRAM, 5}; // User Aborted: Ctrl-C during the exchange

// From the operator's answers and the programmer's results, the places
// programmed, how the run counts them and how it ended.
TEST_F(ProductionRun, EachPagerGetsTheCapcodesOfItsPlace) {
    struct CASE {
        const char *what;
        int32 count;
        std::vector<STEP> steps;
        std::vector<int32> programmed; // places, in order
        int32 done[3];                 // programmed, failed, skipped
        int32 next;                    // the next place on disk at the end
        int16 result;                  // the run's
    };
    const CASE CASES[] = {
        {"all three", 3, {ENTER, ENTER, ENTER}, {0, 1, 2}, {3, 0, 0}, 3, 0},
        {"a failure keeps its place",
         3,
         {ENTER, SILENT, ENTER, ENTER},
         {0, 1, 1, 2},
         {3, 1, 0},
         3,
         0},
        {"a skipped place is never given", 3, {ENTER, SKIP, ENTER}, {0, 2}, {2, 0, 1}, 3, 5},
        {"ended before its count", 3, {ENTER, END}, {0}, {1, 0, 0}, 1, 5},
        {"the last failure is the result", 3, {ENTER, SILENT, END}, {0, 1}, {1, 1, 0}, 1, 1},
        {"Ctrl-C ends the run", 3, {ABORTED, ENTER}, {0}, {0, 1, 0}, 0, 5},
        {"no count, ended by the operator", 0, {ENTER, ENTER}, {0, 1}, {2, 0, 0}, 2, 0},
        {"no count, a skip", 0, {SKIP, ENTER}, {1}, {1, 0, 1}, 2, 5},
        {"no count, a failure", 0, {SILENT, ENTER}, {0, 0}, {1, 1, 0}, 1, 1},
    };
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.what);
        std::remove("data/fleet.run");
        std::remove("data/log.csv");
        PRODUCTION_RUN r = begin(settings(c.count, 16, true, "0099"));
        ASSERT_EQ(r.stop, RUN_GOES_ON);
        EXPECT_EQ(on_disk().next, 0) << "saved before the first pager";
        FAKE fake{c.steps};
        go_on_run(r, fake.calls());
        EXPECT_EQ(r.stop, RUN_GOES_ON);
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(fake.programmed, c.programmed);
        for (std::size_t i = 0; i < fake.programmed.size(); ++i) {
            long place = fake.programmed[i];
            char capcodes[32], serial[16];
            std::snprintf(capcodes, sizeof capcodes, "%07ld %07ld", 1234567 + 16 * place,
                          1234575 + 16 * place);
            std::snprintf(serial, sizeof serial, "%04ld", 99 + place);
            EXPECT_EQ(fake.capcodes[i], capcodes);
            EXPECT_EQ(fake.serials[i], serial);
        }
        RUN_INFO kept = on_disk();
        EXPECT_EQ(kept.taken, -1);
        EXPECT_EQ(kept.next, c.next);
        EXPECT_EQ((std::vector<int32>{kept.programmed, kept.failed, kept.skipped}),
                  (std::vector<int32>{c.done[0], c.done[1], c.done[2]}));
        EXPECT_EQ(run_finished(kept), c.count > 0 && c.next >= c.count);
        // A skipped place is in the log with why; nothing else is given up.
        std::vector<std::pair<std::string, std::string>> lines = given_up();
        ASSERT_EQ(lines.size(), std::size_t(c.done[2]));
        for (const auto &line : lines)
            EXPECT_EQ(line.first, "skipped by the operator");
    }
}

// The run on disk as it was at every moment a callback was called, resumed
// as if the program had been killed there: the resume never offers a place
// whose pager holds its capcodes or may hold them (one being programmed, or
// whose end is not yet saved), and logs why it gave such a place up.
TEST_F(ProductionRun, AStopAtAnyMomentNeverGivesACapcodeTwice) {
    struct MOMENT {
        std::string run_file; // data/fleet.run then
        std::set<int32> held; // the places whose pager holds or may hold their capcodes
    };
    std::vector<MOMENT> moments;
    std::set<int32> held;
    PRODUCTION_RUN r = begin(settings(4));
    FAKE fake{{ENTER, SILENT, ENTER, SKIP, ENTER}};
    fake.moment = [&](const std::string &callback) {
        if (callback == "program") held.insert(fake.programmed.back());
        if (callback == "done" && fake.outcomes.back() == PAGER_FAILED)
            held.erase(fake.programmed.back());
        moments.push_back({get("data/fleet.run"), held});
    };
    go_on_run(r, fake.calls());
    ASSERT_EQ(fake.programmed, (std::vector<int32>{0, 1, 1, 3}));
    ASSERT_EQ(r.result, 1); // the failure of place 1, the last
    ASSERT_EQ(moments.size(), 14u);
    int unknown = 0;
    for (std::size_t m = 0; m < moments.size(); ++m) {
        SCOPED_TRACE(m);
        std::remove("data/log.csv");
        put("data/fleet.run", moments[m].run_file);
        bool taken = on_disk().taken >= 0;
        PRODUCTION_RUN resumed = begin(settings(99), true);
        ASSERT_EQ(resumed.stop, RUN_GOES_ON);
        EXPECT_EQ(resumed.run.count, 4) << "a resume keeps the run's own settings";
        FAKE next{{END}};
        go_on_run(resumed, next.calls());
        // The first place it offers, or the end of its count when none is left.
        ASSERT_LE(next.asked.size(), 1u);
        int32 offered = next.asked.empty() ? resumed.run.count : next.asked[0];
        EXPECT_EQ(offered, resumed.run.next);
        for (int32 place : moments[m].held)
            EXPECT_GT(offered, place);
        EXPECT_EQ(resumed.unknown.outcome, taken ? PAGER_UNKNOWN : PAGER_NONE);
        std::vector<std::pair<std::string, std::string>> logged;
        if (taken) {
            ++unknown;
            logged.push_back({"outcome unknown: the run stopped during it",
                              std::to_string(1234567 + 8 * resumed.unknown.place)});
        }
        EXPECT_EQ(given_up(), logged);
    }
    EXPECT_EQ(unknown, 8) << "each programming and its outcome: the place is taken";
}

// A resume finds the place of a pager during whose programming the run
// stopped: that pager may hold the capcodes, which go to no other pager
// unless the operator says they may be given again.
TEST_F(ProductionRun, ResumeAfterAPagerOfUnknownOutcome) {
    struct CASE {
        const char *what;
        const char *capcode_1; // of the record
        bool reuse_unknown;
        RUN_OUTCOME outcome;
        int32 next, skipped; // on disk before any pager
        std::vector<std::pair<std::string, std::string>> logged;
        std::vector<int32> asked;
    };
    const CASE CASES[] = {
        {"given up",
         "1234567",
         false,
         PAGER_UNKNOWN,
         3,
         1,
         {{"outcome unknown: the run stopped during it", "1234583"}},
         {3}},
        {"given again", "1234567", true, PAGER_REUSED, 2, 0, {}, {2}},
        // Capcodes that would not fit went to no pager: the log says so
        // without them, and the next place passes the last capcode too.
        {"past the last capcode",
         "2097143",
         false,
         PAGER_UNKNOWN,
         3,
         1,
         {{"outcome unknown: the run stopped during it", ""}},
         {}},
    };
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.what);
        std::remove("data/log.csv");
        put("data/fleet.run", dos("begin run\n\tcount=5\n\tstep=8\n\tadvance=1\n\tnext=2\n"
                                  "\ttaken=2\n\tprogrammed=2\nend run;\n"));
        PRODUCTION_RUN r = begin(settings(0), true, c.reuse_unknown, record_at(c.capcode_1));
        ASSERT_EQ(r.stop, RUN_GOES_ON);
        EXPECT_EQ(r.unknown.place, 2);
        EXPECT_EQ(r.unknown.outcome, c.outcome);
        RUN_INFO kept = on_disk();
        EXPECT_EQ(kept.taken, -1) << "saved before any pager";
        EXPECT_EQ(kept.next, c.next);
        EXPECT_EQ(kept.skipped, c.skipped);
        EXPECT_EQ(given_up(), c.logged);
        FAKE fake{{END}};
        go_on_run(r, fake.calls());
        EXPECT_EQ(fake.asked, c.asked);
    }
}

// What keeps a run from beginning, nothing asked or programmed; and one that
// reaches the last capcode ends before the pager that would pass it.
TEST_F(ProductionRun, WhatStopsARun) {
    struct CASE {
        const char *what;
        const char *run_file; // nullptr: none; "/": a folder in its place
        bool resume;
        const char *capcode_1;
        RUN_STOP stop;
        std::vector<int32> asked;
    };
    const std::string KEPT = dos("begin run\n\tcount=5\n\tnext=1\n\tprogrammed=1\nend run;\n");
    const CASE CASES[] = {
        {"nothing to resume", nullptr, true, "1234567", RUN_NONE_TO_RESUME, {}},
        {"a run kept is not begun again", KEPT.c_str(), false, "1234567", RUN_KEPT, {}},
        {"a run file that cannot be read", "/", true, "1234567", RUN_UNREADABLE, {}},
        {"the last capcode", nullptr, false, "2097143", RUN_PAST_LAST_CAPCODE, {0, 1}},
    };
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.what);
        bool folder = c.run_file && std::string(c.run_file) == "/";
        std::filesystem::remove_all("data/fleet.run");
        if (folder)
            std::filesystem::create_directory("data/fleet.run");
        else if (c.run_file)
            put("data/fleet.run", c.run_file);
        PRODUCTION_RUN r = begin(settings(5), c.resume, false, record_at(c.capcode_1));
        FAKE fake{{ENTER, ENTER, ENTER}};
        go_on_run(r, fake.calls());
        EXPECT_EQ(r.stop, c.stop);
        EXPECT_EQ(fake.asked, c.asked);
        if (c.stop == RUN_PAST_LAST_CAPCODE) {
            EXPECT_EQ(r.place, 2);
            EXPECT_EQ(fake.capcodes, (std::vector<std::string>{"2097143", "2097151"}));
            EXPECT_EQ(on_disk().next, 2);
        } else if (folder) {
            EXPECT_TRUE(std::filesystem::is_directory("data/fleet.run"));
        } else if (c.run_file) {
            EXPECT_EQ(get("data/fleet.run"), c.run_file) << "left as it was";
        } else {
            EXPECT_FALSE(exists("data/fleet.run"));
        }
    }
}

// A progress that cannot be saved (another program changed the run file)
// stops the run at once; before a pager, that pager is not programmed.
TEST_F(ProductionRun, ProgressNotSavedStopsTheRun) {
    struct CASE {
        const char *moment; // the second of these, when the file changes
        RUN_SAVE_POINT point;
        std::vector<int32> programmed;
    };
    const CASE CASES[] = {
        {"ask", SAVE_TAKEN, {0}},
        {"program", SAVE_DONE, {0, 1}},
    };
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.moment);
        std::remove("data/fleet.run");
        PRODUCTION_RUN r = begin(settings(5));
        FAKE fake{{ENTER, ENTER, ENTER}};
        int times = 0;
        fake.moment = [&](const std::string &callback) {
            if (callback == c.moment && ++times == 2)
                put("data/fleet.run", dos("begin run\n\tnext=7\nend run;\n"));
        };
        go_on_run(r, fake.calls());
        EXPECT_EQ(r.stop, RUN_NOT_SAVED);
        EXPECT_TRUE(r.save.changed);
        EXPECT_EQ(r.save_point, c.point);
        EXPECT_EQ(r.place, 1);
        EXPECT_EQ(fake.programmed, c.programmed);
        EXPECT_EQ(on_disk().next, 7) << "the other program's file is not written over";
    }
}

// The next pager's capcodes, as F7 and a run work them out: those the run
// advances moved on by its step times the places, within the last capcode.
TEST_F(ProductionRun, NextPagerMovesTheCapcodesTheRunAdvances) {
    struct CASE {
        const char *what;
        const char *run_file; // nullptr: none
        const char *capcode_1;
        int32 places;
        bool fits;
        const char *capcodes;
        int first;
    };
    const std::string SECOND =
        dos("begin run\n\tstep=16\n\tadvance=2\n\tnext=4\n\tserial=0100\nend run;\n");
    const std::string BOTH = dos("begin run\n\tstep=24\n\tadvance=1,2\nend run;\n");
    const CASE CASES[] = {
        {"no run: capcode 1 by 8", nullptr, "1234567", 1, true, "1234575", 0},
        {"capcode 2 by 16", SECOND.c_str(), "1234567", 1, true, "1234591", 1},
        {"both, three places on", BOTH.c_str(), "1234567", 3, true, "1234639 1234647", 0},
        {"the last capcode", nullptr, "2097143", 1, true, "2097151", 0},
        {"past the last capcode", nullptr, "2097151", 1, false, "", -1},
    };
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.what);
        std::remove("data/fleet.run");
        if (c.run_file) put("data/fleet.run", c.run_file);
        PAGER_INFO record = record_at(c.capcode_1);
        NEXT_PAGER next = next_pager(record, record_run(NAME), c.places);
        EXPECT_EQ(next.fits, c.fits);
        EXPECT_EQ(next.capcodes, c.capcodes);
        EXPECT_EQ(next.first, c.first);
        // Only the capcodes move: the serial number and all else stay the record's.
        PAGER_INFO rest = next.pager;
        for (int i = 0; i < 6; ++i)
            std::memcpy(rest.capcode_info[i].capcode, record.capcode_info[i].capcode,
                        sizeof rest.capcode_info[i].capcode);
        EXPECT_EQ(std::memcmp(&rest, &record, sizeof record), 0);
        if (next.first >= 0) {
            EXPECT_EQ(next.capcodes.substr(0, 7), next.pager.capcode_info[next.first].capcode);
        }
    }
}

} // namespace
