// The rules of a production run on real files in a temporary folder, the
// operator and the programmer played by callbacks: which pager gets which
// capcodes, the place taken on disk before each programming, skips, a
// resume after a stop at any moment, and how the run ended.
#include "log/programming_log.h"
#include "register/register.h"
#include "register/reservations.h"
#include "runs/production_run.h"
#include "tests/support/run_texts.h"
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

// Stopped while the third pager was being programmed.
const std::string STOPPED_DURING_THE_THIRD = run_file("taken=-1", "taken=2");

// The run as data\fleet.run holds it now.
RUN_INFO on_disk() {
    RUN_INFO run;
    EXPECT_EQ(read_run(run, NAME).file, RECORD_OPENED);
    return run;
}

// One answer of the operator and, when it is Enter, the programming's result
// and whether a write block had gone to the programmer when it failed.
struct STEP {
    RUN_ANSWER answer;
    int16 result = 0;
    bool partly = false;
    // With a look first: the read's result, whether the caller refuses the
    // pager, and the place whose capcodes it holds (-1: a new pager's).
    int16 read = 0;
    bool refused = false;
    int32 holds = -1;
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
    bool reads = false;               // a look at each pager before it is programmed
    std::vector<int32> looked{};      // places
    std::vector<int32> held_places{}; // of each pager refused by the run

    static RUN_ANSWER ask(void *caller, const RUN_INFO &run, const RUN_PAGER &pager) {
        FAKE &f = *static_cast<FAKE *>(caller);
        EXPECT_EQ(pager.place, run.next);
        EXPECT_EQ(on_disk().taken, -1) << "no place taken while the operator is asked";
        f.asked.push_back(pager.place);
        if (f.moment) f.moment("ask");
        return f.next < f.steps.size() ? f.steps[f.next++].answer : ANSWER_END;
    }
    static PAGER_PROGRAMMING program(void *caller, const RUN_INFO &, const RUN_PAGER &pager) {
        FAKE &f = *static_cast<FAKE *>(caller);
        EXPECT_EQ(on_disk().taken, pager.place) << "the place is taken on disk before programming";
        f.programmed.push_back(pager.place);
        f.capcodes.push_back(pager.capcodes);
        f.serials.push_back(pager.pager.serial_number);
        EXPECT_EQ(pager.reservation.status, RESERVED) << "programmed without its capcodes";
        if (f.moment) f.moment("program");
        // What the programming came to goes to the register, as a real
        // programming's entry does; it is no run line, which given_up reads.
        const STEP &step = f.steps[f.next - 1];
        LOG_ENTRY entry;
        entry.operation = "program";
        entry.record = NAME;
        entry.config = &pager.pager;
        entry.result = step.result;
        programming_ended(pager.reservation,
                          step.result == 0 ? PROGRAMMED
                          : step.partly    ? PARTLY
                                           : NOTHING_SENT,
                          false, entry);
        return {step.result, step.partly};
    }
    static void done(void *caller, const RUN_INFO &, const RUN_PAGER &pager) {
        FAKE &f = *static_cast<FAKE *>(caller);
        f.outcomes.push_back(pager.outcome);
        if (pager.outcome == PAGER_REFUSED) f.held_places.push_back(pager.held_place);
        if (f.moment) f.moment("done");
    }
    static PAGER_LOOK look(void *caller, const RUN_INFO &run, const RUN_PAGER &pager) {
        FAKE &f = *static_cast<FAKE *>(caller);
        EXPECT_EQ(on_disk().taken, -1) << "the pager is read before its place is taken";
        f.looked.push_back(pager.place);
        const STEP &step = f.steps[f.next - 1];
        PAGER_LOOK look{step.read, step.refused, record_at("0000008")};
        if (step.holds >= 0) look.held = next_pager(record_at(), run, step.holds).pager;
        return look;
    }
    RUN_CALLS calls() { return {this, ask, program, done, reads ? look : nullptr}; }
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

// A file's bytes as a trace shows them.
std::string escaped_for_trace(const std::string &bytes) {
    std::string shown;
    for (unsigned char c : bytes) {
        char escape[8];
        std::snprintf(escape, sizeof escape, c >= 32 && c < 127 ? "%c" : "\\x%02X", c);
        shown += escape;
    }
    return shown;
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
        remove_log();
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
// A customer's list: its capcodes in its order in the place of capcode 1,
// its serials and holders; resumed from the list kept beside the run (as
// F7 resumes it too), and never extended.
TEST_F(ProductionRun, AListRunGivesTheListsCapcodesInItsOrder) {
    std::vector<LIST_PAGER> list(3);
    const char *const ROWS[3][3] = {
        {"1300007", "Smith", "000011"}, {"1300023", "", ""}, {"1300015", "Night desk", "000013"}};
    for (int i = 0; i < 3; ++i) {
        list[i].capcode = std::atol(ROWS[i][0]);
        list[i].name = ROWS[i][1];
        list[i].serial = ROWS[i][2];
    }
    PRODUCTION_RUN r = begin_run(NAME, record_at(), settings(0), false, false, 0, &list);
    ASSERT_EQ(r.stop, RUN_GOES_ON);
    EXPECT_EQ(on_disk().count, 3);
    EXPECT_EQ(on_disk().list, 1);
    FAKE first{{ENTER, END}};
    go_on_run(r, first.calls());
    EXPECT_EQ(first.capcodes, std::vector<std::string>{"1300007"});
    EXPECT_EQ(first.serials, std::vector<std::string>{"000011"});
    EXPECT_EQ(begin(settings(0), true).list.size(), 3u);
    EXPECT_EQ(begin_run(NAME, record_at(), settings(0), true, false, 5).stop,
              RUN_LIST_NOT_EXTENDED);
    PRODUCTION_RUN again = begin(settings(0), true);
    ASSERT_EQ(again.stop, RUN_GOES_ON);
    FAKE rest{{ENTER, ENTER}};
    go_on_run(again, rest.calls());
    EXPECT_EQ(rest.capcodes, (std::vector<std::string>{"1300023", "1300015"}));
    EXPECT_EQ(rest.serials, (std::vector<std::string>{"", "000013"}));
    EXPECT_TRUE(run_finished(again.run));
    EXPECT_EQ(again.result, 0);
    for (int i = 0; i < 3; ++i) {
        CAPCODE_HOLDER holder;
        std::string why, kept;
        ASSERT_TRUE(who_holds(list[i].capcode, holder, why)) << why;
        ASSERT_TRUE(holder.held) << ROWS[i][0];
        ASSERT_TRUE(pager_holder(holder.pager.id, kept, why)) << why;
        EXPECT_EQ(kept, ROWS[i][1]);
    }
}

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
        remove_log();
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
        remove_log();
        put("data/fleet.run", STOPPED_DURING_THE_THIRD);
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
    const std::string KEPT = run_file({{"next=2", "next=1"}, {"programmed=2", "programmed=1"}});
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
        remove_log();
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

// A run file that is not as the program writes it, whole and sound (cut
// off, damaged, edited by hand), is refused whole, new run or resume, with
// the line at fault: nothing is asked, programmed, logged or saved.
TEST_F(ProductionRun, ARunFileNotAsWrittenIsRefused) {
    struct CASE {
        std::string file;
        int32u line; // of the fault; 0: something is missing
        std::string why;
    };
    const std::string WHOLE = dos(WHOLE_RUN);
    const std::string PAGER_SECTION =
        dos("begin edit" + WHOLE_RUN.substr(9, WHOLE_RUN.find("end run;") - 9) + "end edit;\n");
    const std::string NUMBER = " takes a number of pagers 0 to 999999999";
    const char *STEP = "step takes a multiple of 8 from 8 to 2097144";
    const char *ADVANCE = "advance takes a list of capcodes 1 to 6";
    const char *PLACE = "next takes a place 0 to 999999999";
    const char *TAKEN = "taken is -1 (none) or next's place, 2";
    const std::string DONE = "next is the pagers programmed and skipped, ";
    const CASE CASES[] = {
        // Empty, cut off, garbage, another record's section.
        {"", 0, "it holds no run"},
        {dos("begin run\n"), 0, "it holds no run"},
        {dos("begin run\nend run;\n"), 0, "it holds no run"},
        {std::string("\x01\x02\x1B[2J\x9C\n\x80\x81\n", 10), 1, "not a key of the run's block"},
        {std::string("\xFF\xFE\x00\x10\ncount=1\n", 12), 0, "it holds no run"},
        {PAGER_SECTION, 2, "not a key of the run's block"},
        {WHOLE.substr(0, WHOLE.size() - 10), 0, "it ends before the end of its run"},
        {WHOLE.substr(0, WHOLE.find("failed") + 3), 0, "it ends before the end of its run"},
        {WHOLE.substr(0, WHOLE.size() - 4), 0, "it ends before the end of its run"},
        {WHOLE.substr(0, WHOLE.size() - 2), 0, "it ends before the end of its run"},
        // A key missing.
        {run_file("\tcount=5\n", ""), 0, "its run has no count"},
        {run_file("\tstep=8\n", ""), 0, "its run has no step"},
        {run_file("\tadvance=1\n", ""), 0, "its run has no advance"},
        {run_file("\tadvance=1\n", "\tadvance=\n"), 0, "its run has no advance"},
        {run_file("\tverify=no\n", ""), 0, "its run has no verify"},
        {run_file("\tserial_step=1\n", ""), 0, "its run has no serial_step"},
        {run_file("\tnext=2\n", ""), 0, "its run has no next"},
        {run_file("\ttaken=-1\n", ""), 0, "its run has no taken"},
        {run_file("\tprogrammed=2\n", ""), 0, "its run has no programmed"},
        {run_file("\tfailed=0\n", ""), 0, "its run has no failed"},
        {run_file("\tskipped=0\n", ""), 0, "its run has no skipped"},
        // A value out of its range, or not a whole number.
        {run_file("count=5", "count=-1"), 2,
         "count takes a number of pagers 0 (none) to 999999999"},
        {run_file("count=5", "count=1000000000"), 2,
         "count takes a number of pagers 0 (none) to 999999999"},
        {run_file("count=5", "count=5x"), 2,
         "count takes a number of pagers 0 (none) to 999999999"},
        {run_file("step=8", "step=0"), 3, STEP},
        {run_file("step=8", "step=7"), 3, STEP},
        {run_file("step=8", "step=-8"), 3, STEP},
        {run_file("step=8", "step=d8"), 3, STEP},
        {run_file("step=8", "step=+8"), 3, STEP},
        {run_file("step=8", "step=2097152"), 3, STEP},
        {run_file("step=8", "step=8 16"), 3, "step takes one value"},
        {run_file("advance=1", "advance=7"), 4, ADVANCE},
        {run_file("advance=1", "advance=0"), 4, ADVANCE},
        {run_file("advance=1", "advance=1x"), 4, ADVANCE},
        {run_file("advance=1", "advance=1,9"), 4, ADVANCE},
        {run_file("verify=no", "verify=maybe"), 5, "verify takes yes or no"},
        {run_file("\tserial_step", "\tserial=1234567\n\tserial_step"), 6,
         "serial takes 1 to 6 digits"},
        {run_file("\tserial_step", "\tserial=12a\n\tserial_step"), 6, "serial takes 1 to 6 digits"},
        {run_file("serial_step=1", "serial_step=0"), 6, "serial_step takes a number 1 to 999999"},
        {run_file("serial_step=1", "serial_step=-1"), 6, "serial_step takes a number 1 to 999999"},
        {run_file("next=2", "next=-1"), 7, PLACE},
        {run_file("next=2", "next=2147483647"), 7, PLACE},
        {run_file("taken=-1", "taken=-2"), 8, "taken takes -1 (none) or a place 0 to 999999999"},
        {run_file("programmed=2", "programmed=2147483647"), 9, "programmed" + NUMBER},
        {run_file("failed=0", "failed=-1"), 10, "failed" + NUMBER},
        {run_file("skipped=0", "skipped=4294967296"), 11, "skipped" + NUMBER},
        // A key twice, one the run has not, one outside the run's block.
        {run_file("\tstep=8\n", "\tstep=8\n\tstep=16\n"), 4,
         "step is there twice (first on line 3)"},
        {run_file("\tfailed", "\tcolour=red\n\tfailed"), 10, "not a key of the run's block"},
        {dos("next=0\n") + WHOLE, 1, "not a key of the run's block"},
        {WHOLE + dos("next=0\n"), 13, "not a key of the run's block"},
        {WHOLE + dos("begin run\n\tnext=0\nend run;\n"), 14,
         "next is there twice (first on line 7)"},
        // Numbers that do not stand together.
        {run_file("taken=-1", "taken=1"), 8, TAKEN},
        {run_file("taken=-1", "taken=3"), 8, TAKEN},
        {run_file("count=5", "count=1"), 7, "next is past count, 1"},
        {run_file({{"count=5", "count=2"}, {"taken=-1", "taken=2"}}), 8,
         "taken is -1 (none) or a place below count, 2"},
        {run_file("next=2", "next=1"), 7, DONE + "2"},
        {run_file("programmed=2", "programmed=5"), 7, DONE + "5"},
    };
    put("data/fleet.run", run_file());
    ASSERT_EQ(begin(settings(0), true).stop, RUN_GOES_ON) << "the file as written goes on";
    for (const CASE &c : CASES) {
        SCOPED_TRACE(escaped_for_trace(c.file));
        for (bool resume : {true, false}) {
            remove_log();
            put("data/fleet.run", c.file);
            PRODUCTION_RUN r = begin(settings(5), resume);
            FAKE fake{{ENTER, ENTER}};
            go_on_run(r, fake.calls());
            EXPECT_EQ(r.stop, RUN_UNUSABLE);
            EXPECT_EQ(r.check.line, c.line);
            EXPECT_EQ(r.check.why, c.why);
            EXPECT_TRUE(fake.asked.empty());
            EXPECT_EQ(get("data/fleet.run"), c.file) << "left as it was";
            EXPECT_FALSE(exists("data/log.csv"));
        }
    }
}

// A run that would advance a capcode which the record has off would give
// every pager the same capcodes: refused before the first, from the run's
// settings or its file, nothing saved or logged.
TEST_F(ProductionRun, ARunAdvancesOnlyCapcodesInUse) {
    struct CASE {
        const char *what;
        const char *run_file; // nullptr: none, a new run
        int advance;          // besides capcode 1, a new run's (0: none)
        bool first_off;       // capcode 1 of the record is off
        int capcode;          // the one told, 0 to 5
    };
    const std::string THIRD = run_file({{"advance=1", "advance=1,3"}, {"taken=-1", "taken=2"}});
    const CASE CASES[] = {
        {"capcode 3 as well", nullptr, 3, false, 2},
        {"capcode 1, off", nullptr, 0, true, 0},
        {"the run file's capcode 3", THIRD.c_str(), 0, false, 2},
    };
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.what);
        std::remove("data/fleet.run");
        remove_log();
        if (c.run_file) put("data/fleet.run", c.run_file);
        RUN_INFO asked = settings(5);
        if (c.advance) asked.advance[c.advance - 1] = 1;
        PAGER_INFO record = record_at();
        if (c.first_off) std::memcpy(record.capcode_info[0].capcode_on, " ", 2);
        PRODUCTION_RUN r = begin(asked, c.run_file != nullptr, false, record);
        FAKE fake{{ENTER}};
        go_on_run(r, fake.calls());
        EXPECT_EQ(r.stop, RUN_ADVANCES_OFF);
        EXPECT_EQ(r.capcode, c.capcode);
        EXPECT_TRUE(fake.asked.empty());
        if (c.run_file) {
            EXPECT_EQ(get("data/fleet.run"), c.run_file);
            EXPECT_EQ(r.check.advance_line, 4u);
        } else {
            EXPECT_FALSE(exists("data/fleet.run"));
        }
        EXPECT_FALSE(exists("data/log.csv")) << "the pager taken is not given up yet";
    }
}

// A programming that did not succeed after a write block had gone to the
// programmer (Ctrl-C, a fault, a verify that failed) may have left the pager
// with its capcodes: the place stays taken on disk, as a stop during it
// leaves it, and the run ends there; a resume gives the next pager the next
// capcodes, unless told to give these again. One that failed before any
// block keeps its place for the next Enter.
TEST_F(ProductionRun, APagerThatMayBePartlyProgrammedKeepsItsCapcodes) {
    struct CASE {
        const char *what;
        STEP step;
        std::vector<int32> asked; // places
        RUN_OUTCOME outcome;
        int32 taken; // on disk at the end
    };
    const CASE CASES[] = {
        {"Ctrl-C", {ANSWER_PROGRAM, 5, true}, {0, 1}, PAGER_UNKNOWN, 1},
        {"Write Error", {ANSWER_PROGRAM, 3, true}, {0, 1}, PAGER_UNKNOWN, 1},
        {"the budget spent", {ANSWER_PROGRAM, 1, true}, {0, 1}, PAGER_UNKNOWN, 1},
        {"Verify Error", {ANSWER_PROGRAM, 4, true}, {0, 1}, PAGER_UNKNOWN, 1},
        {"before any block", {ANSWER_PROGRAM, 3, false}, {0, 1, 1}, PAGER_FAILED, -1},
    };
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.what);
        std::remove("data/fleet.run");
        remove_log();
        PRODUCTION_RUN r = begin(settings(3));
        FAKE fake{{ENTER, c.step, END}};
        go_on_run(r, fake.calls());
        EXPECT_EQ(fake.asked, c.asked);
        ASSERT_EQ(fake.outcomes.size(), 2u);
        EXPECT_EQ(fake.outcomes[1], c.outcome);
        EXPECT_EQ(r.result, c.step.result);
        RUN_INFO kept = on_disk();
        EXPECT_EQ(kept.taken, c.taken);
        EXPECT_EQ(kept.next, 1);
        EXPECT_EQ(kept.failed, 1);
        if (c.outcome != PAGER_UNKNOWN) continue;
        std::string stopped = get("data/fleet.run");
        for (bool reuse : {false, true}) {
            put("data/fleet.run", stopped);
            PRODUCTION_RUN resumed = begin(settings(0), true, reuse);
            ASSERT_EQ(resumed.stop, RUN_GOES_ON);
            EXPECT_EQ(resumed.unknown.place, 1);
            FAKE next{{END}};
            go_on_run(resumed, next.calls());
            EXPECT_EQ(next.asked, (std::vector<int32>{reuse ? 1 : 2}));
        }
    }
}

// The counters stop at the most a run file takes, so that a run saved at
// the top goes on from its file again, and none is ever carried past int32.
TEST_F(ProductionRun, CountersStayWithinTheRunFile) {
    put("data/fleet.run", run_file("failed=0", "failed=999999999"));
    PRODUCTION_RUN r = begin(settings(0), true);
    ASSERT_EQ(r.stop, RUN_GOES_ON);
    FAKE fake{{SILENT, ENTER}};
    go_on_run(r, fake.calls());
    EXPECT_EQ(on_disk().failed, 999999999);
    EXPECT_EQ(on_disk().programmed, 3);
    EXPECT_EQ(begin(settings(0), true).stop, RUN_GOES_ON);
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
        remove_log();
        if (c.run_file) put("data/fleet.run", c.run_file);
        PAGER_INFO record = record_at(c.capcode_1);
        RUN_INFO run;
        read_run(run, NAME); // a new run's without a file
        NEXT_PAGER next = next_pager(record, run, c.places);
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

// The place before a pager's whose capcodes it holds: each capcode that the
// run advances as that place has it, and no other place.
TEST_F(ProductionRun, PlaceHeldIsAnEarlierPlaceWhoseCapcodesThePagerHolds) {
    struct CASE {
        const char *what;
        bool second_too;                   // the run advances capcode 2 as well
        const char *capcode_1, *capcode_2; // the pager's
        int32 place;                       // the pager it is to be
        int32 held;
    };
    const CASE CASES[] = {
        {"the place before", false, "1234575", "1234575", 2, 1},
        {"the first place", false, "1234567", "0000008", 3, 0},
        {"its own place", false, "1234583", "1234575", 2, -1},
        {"a later place", false, "1234591", "1234575", 2, -1},
        {"between two places", false, "1234571", "1234575", 2, -1},
        {"below the record's", false, "1234559", "1234575", 2, -1},
        {"a new pager", false, "0000008", "0000008", 2, -1},
        {"both of one place", true, "1234575", "1234583", 2, 1},
        {"each of another place", true, "1234575", "1234575", 2, -1},
    };
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.what);
        PAGER_INFO held = record_at(c.capcode_1);
        std::snprintf(held.capcode_info[1].capcode, sizeof held.capcode_info[1].capcode, "%s",
                      c.capcode_2);
        EXPECT_EQ(place_held(record_at(), settings(5, 8, c.second_too), c.place, held), c.held);
    }
}

// With a look at each pager after the operator's Enter: one that holds the
// capcodes of an earlier place (the pager still in the programmer), or one
// the caller refuses (another operator's), is not programmed, counts for
// nothing, and the operator is asked again for the same place. A read that
// fails is a failure that sent nothing; one that Ctrl-C ended ends the run.
TEST_F(ProductionRun, APagerLookedAtFirstIsProgrammedOnlyWhenItIsANewOne) {
    const STEP FRESH{ANSWER_PROGRAM}, FIRST_AGAIN{ANSWER_PROGRAM, 0, false, 0, false, 0};
    const STEP REFUSED{ANSWER_PROGRAM, 0, false, 0, true};
    const STEP NOT_READ{ANSWER_PROGRAM, 0, false, 1}, READ_ABORTED{ANSWER_PROGRAM, 0, false, 5};
    struct CASE {
        const char *what;
        std::vector<STEP> steps;
        std::vector<int32> asked, programmed;
        std::vector<RUN_OUTCOME> outcomes;
        std::vector<int32> held_places;
        int32 done[3]; // programmed, failed, skipped
        int16 result;
    };
    const RUN_OUTCOME P = PAGER_PROGRAMMED, R = PAGER_REFUSED, F = PAGER_FAILED, S = PAGER_SKIPPED;
    const CASE CASES[] = {
        {"the first pager still in the programmer",
         {FRESH, FIRST_AGAIN, FRESH, FRESH},
         {0, 1, 1, 2},
         {0, 1, 2},
         {P, R, P, P},
         {0},
         {3, 0, 0},
         0},
        {"the first pager back after a skip",
         {FRESH, SKIP, FIRST_AGAIN, FRESH},
         {0, 1, 2, 2},
         {0, 2},
         {P, S, R, P},
         {0},
         {2, 0, 1},
         5},
        {"a pager that holds its own place's capcodes",
         {FIRST_AGAIN, FRESH, FRESH},
         {0, 1, 2},
         {0, 1, 2},
         {P, P, P},
         {},
         {3, 0, 0},
         0},
        {"refused by the caller",
         {REFUSED, FRESH, FRESH, FRESH},
         {0, 0, 1, 2},
         {0, 1, 2},
         {R, P, P, P},
         {-1},
         {3, 0, 0},
         0},
        {"not read", {NOT_READ, FRESH, END}, {0, 0, 1}, {0}, {F, P}, {}, {1, 1, 0}, 1},
        {"Ctrl-C in the read", {READ_ABORTED, FRESH}, {0}, {}, {F}, {}, {0, 1, 0}, 5},
    };
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.what);
        std::remove("data/fleet.run");
        remove_log();
        PRODUCTION_RUN r = begin(settings(3));
        FAKE fake{c.steps};
        fake.reads = true;
        go_on_run(r, fake.calls());
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(fake.asked, c.asked);
        std::vector<int32> looked;
        for (std::size_t i = 0; i < c.asked.size(); ++i)
            if (c.steps[i].answer == ANSWER_PROGRAM) looked.push_back(c.asked[i]);
        EXPECT_EQ(fake.looked, looked) << "a look after each Enter, none after a skip";
        EXPECT_EQ(fake.programmed, c.programmed);
        EXPECT_EQ(fake.outcomes, c.outcomes);
        EXPECT_EQ(fake.held_places, c.held_places);
        RUN_INFO kept = on_disk();
        EXPECT_EQ(kept.taken, -1);
        EXPECT_EQ((std::vector<int32>{kept.programmed, kept.failed, kept.skipped}),
                  (std::vector<int32>{c.done[0], c.done[1], c.done[2]}));
    }
}

} // namespace

namespace {

// A resume with a count extends the run, a finished one too; a count below
// the run's own or the places it gave out (one of unknown outcome among
// them) is refused, its file as it was.
TEST_F(ProductionRun, AResumeWithACountExtendsTheRun) {
    struct CASE {
        const char *what;
        std::string file;
        int32 extend_to;
        RUN_STOP stop;
        int32 count;       // RUN_GOES_ON: the run's count then; else the least it takes
        int32 first_asked; // -1: none asked
    };
    const std::string FINISHED = run_file({{"next=2", "next=5"}, {"programmed=2", "programmed=5"}});
    const std::string NO_COUNT = run_file("count=5", "count=0");
    const CASE CASES[] = {
        {"a finished run goes on", FINISHED, 8, RUN_GOES_ON, 8, 5},
        {"its own count", FINISHED, 5, RUN_GOES_ON, 5, -1},
        {"below its count", FINISHED, 4, RUN_COUNT_BELOW, 5, -1},
        {"a run without a count gets one", NO_COUNT, 2, RUN_GOES_ON, 2, -1},
        {"below the places given", NO_COUNT, 1, RUN_COUNT_BELOW, 2, -1},
        {"the place of unknown outcome counts",
         run_file({{"count=5", "count=0"}, {"taken=-1", "taken=2"}}), 2, RUN_COUNT_BELOW, 3, -1},
    };
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.what);
        std::remove("data/log.csv");
        put("data/fleet.run", c.file);
        PRODUCTION_RUN r = begin_run(NAME, record_at(), settings(0), true, false, c.extend_to);
        ASSERT_EQ(r.stop, c.stop);
        if (c.stop != RUN_GOES_ON) {
            EXPECT_EQ(r.place, c.count);
            EXPECT_EQ(get("data/fleet.run"), c.file);
            continue;
        }
        EXPECT_EQ(on_disk().count, c.count);
        FAKE fake{{END}};
        go_on_run(r, fake.calls());
        EXPECT_EQ(fake.asked.empty() ? -1 : fake.asked[0], c.first_asked);
    }
}

} // namespace
