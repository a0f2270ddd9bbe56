// Any bytes as a run's progress file, data\fuzz.run. The reader must not
// crash and must leave every text ended within its field; and a file that a
// run goes on from must never make it give a capcode twice: none that the
// file says went to a pager (its places before next, and the one taken),
// none of another pager of the run, through the pagers that follow, a stop
// with a pager of unknown outcome and a resume after it.
#include "runs/production_run.h"
#include "tests/support/record_texts.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

namespace {

// The record of the run: capcode 1 low and capcode 2 high, both in use, the
// others off. Whatever the step, capcode 2 passes the last capcode long
// before capcode 1 could reach it, so the two never meet.
PAGER_INFO the_record() {
    PAGER_INFO record;
    std::memset(&record, 0, sizeof record);
    for (int i = 0; i < 6; ++i)
        std::snprintf(record.capcode_info[i].capcode, sizeof record.capcode_info[i].capcode, "%s",
                      i == 0   ? "0000016"
                      : i == 1 ? "2000016"
                               : "0000008");
    for (int i = 0; i < 2; ++i)
        std::memcpy(record.capcode_info[i].capcode_on, "\xFB", 2);
    return record;
}

// The operator and the programmer, their choices drawn from the input.
struct PLAY {
    uint32_t state = 2166136261u;
    int pagers = 0;         // pagers asked about in this session
    std::set<long> given{}; // the capcodes that went to a pager, or may have
    RUN_INFO history{};     // the run as its file was first read
    PAGER_INFO record{};
    uint32_t draw(uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 16) % n;
    }
};

// Whether capcode went to a pager before the run was read: the capcodes that
// the file's run advances, at its places before next and at the one taken.
bool given_before(const PLAY &p, long capcode) {
    const RUN_INFO &run = p.history;
    if (run.step <= 0) fuzz_fail("a run went on with a step of 0 or less");
    for (int i = 0; i < 6; ++i) {
        if (!run.advance[i]) continue;
        long from = std::atol(p.record.capcode_info[i].capcode);
        if (capcode < from || (capcode - from) % run.step != 0) continue;
        long place = (capcode - from) / run.step;
        if (place < run.next || place == run.taken) return true;
    }
    return false;
}

RUN_ANSWER ask(void *caller, const RUN_INFO &, const RUN_PAGER &) {
    PLAY &p = *static_cast<PLAY *>(caller);
    if (++p.pagers > 6) return ANSWER_END;
    uint32_t answer = p.draw(8);
    return answer == 0 ? ANSWER_SKIP : answer == 1 ? ANSWER_END : ANSWER_PROGRAM;
}

PAGER_PROGRAMMING program(void *caller, const RUN_INFO &, const RUN_PAGER &) {
    PLAY &p = *static_cast<PLAY *>(caller);
    switch (p.draw(5)) {
    case 0: return {3, false}; // failed before any block: the place stays
    case 1: return {5, true};  // Ctrl-C after a block
    default: return {0, false};
    }
}

// Each pager that holds its capcodes, or may hold them, holds its own: every
// capcode the run advances in use, none given before.
void done(void *caller, const RUN_INFO &run, const RUN_PAGER &pager) {
    PLAY &p = *static_cast<PLAY *>(caller);
    if (pager.outcome != PAGER_PROGRAMMED && pager.outcome != PAGER_UNKNOWN) return;
    for (int i = 0; i < 6; ++i) {
        if (!run.advance[i]) continue;
        const CAPCODE_INFO &c = pager.pager.capcode_info[i];
        if (!capcode_in_use(c)) fuzz_fail("a run advanced a capcode that is off");
        long capcode = std::atol(c.capcode);
        if (given_before(p, capcode)) fuzz_fail("a capcode that the run file had given went out");
        if (!p.given.insert(capcode).second) fuzz_fail("two pagers of the run got one capcode");
    }
}

// The capcodes of a place of the run, as a pager there would get them.
std::set<long> capcodes_at(const PAGER_INFO &record, const RUN_INFO &run, int32 place) {
    std::set<long> capcodes;
    NEXT_PAGER next = next_pager(record, run, place);
    for (int i = 0; i < 6 && next.fits; ++i)
        if (run.advance[i]) capcodes.insert(std::atol(next.pager.capcode_info[i].capcode));
    return capcodes;
}

// A run saved by the program goes on from its file again.
void check_saved(const PRODUCTION_RUN &r) {
    if (r.stop == RUN_NOT_SAVED) return;
    RUN_INFO saved;
    RUN_CHECK check;
    if (read_run(saved, "fuzz", &check).file != RECORD_OPENED || !check.why.empty())
        fuzz_fail("a run file that the run saved does not go on");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    std::filesystem::path previous = enter_fuzz_folder();
    // The log begun again: its copy and the register that holds its entries.
    for (const char *name :
         {"data/log.csv", "data/register.db", "data/register.db-wal", "data/register.db-shm"})
        std::remove(name);
    std::remove("data/fuzz.rbk");

    put_input("data/fuzz.run", bytes, size);
    RUN_INFO run;
    RUN_CHECK check;
    RECORD_READ read = read_run(run, "fuzz", &check);
    if (std::memchr(run.serial, 0, sizeof run.serial) == nullptr) fuzz_fail("serial unended");
    for (int8u advance : run.advance)
        if (advance > 1) fuzz_fail("advance other than 0 or 1");

    PLAY play;
    for (std::size_t i = 0; i < size; ++i)
        play.state = (play.state ^ bytes[i]) * 16777619u;
    play.record = the_record();
    play.history = run;
    RUN_INFO none;
    run_defaults(none);
    PRODUCTION_RUN r = begin_run("fuzz", play.record, none, true, false);
    if (read.file == RECORD_OPENED && check.why.empty() != (r.stop != RUN_UNUSABLE))
        fuzz_fail("the run and the check of its file disagree");
    if (r.stop == RUN_GOES_ON) {
        go_on_run(r, {&play, ask, program, done});
        check_saved(r);
        // The resume after it: a pager of unknown outcome goes to no other
        // pager, unless the operator gives its capcodes again (the same pager
        // is in the programmer), when they count as not given.
        bool reuse = play.draw(2) == 1;
        int32 unknown = r.run.taken;
        PRODUCTION_RUN resumed = begin_run("fuzz", play.record, none, true, reuse);
        if (resumed.stop != RUN_GOES_ON && r.stop != RUN_NOT_SAVED)
            fuzz_fail("a run saved by the run does not resume");
        if (resumed.unknown.outcome == PAGER_REUSED)
            for (long capcode : capcodes_at(play.record, r.run, unknown))
                play.given.erase(capcode);
        play.pagers = 0;
        go_on_run(resumed, {&play, ask, program, done});
        check_saved(resumed);
    }

    headless_clear_tones();
    std::filesystem::current_path(previous);
    return 0;
}
