#pragma once
// A production run: the record's configuration programmed into pager after
// pager, each with the capcodes of its place in the run and its serial
// number. The rules of a run are here, wherever it is run from: the places,
// the progress saved in data\NAME.run before every step (a place is taken
// before its pager is programmed, so that a run stopped at any moment never
// gives a capcode twice), a resume, a skip, a pager of unknown outcome, and
// how the run went. What differs between callers comes in as callbacks:
// how one pager is programmed, how the operator is asked, what is told.
// Each pager's own capcodes are reserved for it in the register before any
// byte goes to it, and a place whose capcodes the register gives to another
// pager is passed over.
#include "register/reservations.h"
#include "runs/capcode_list.h"
#include "runs/run_file.h"

#include <string>
#include <vector>

// The pager `places` places on from record in run: the capcodes that the
// run advances moved on by its step times places, the others as record has
// them. F7 on the form gives the next pager one place on from the record,
// a run the pager at each place from the record's own capcodes.
struct NEXT_PAGER {
    bool fits = false;    // false when one would pass LAST_CAPCODE: pager is record as it is
    PAGER_INFO pager{};   // the configuration with those capcodes
    std::string capcodes; // those that moved, as pager has them: "1234567 1234575"; empty when none
    int first = -1;       // the first capcode that moved, 0 to 5; -1 when none did
};
NEXT_PAGER next_pager(const PAGER_INFO &record, const RUN_INFO &run, int32 places);

// The place before `place` whose capcodes a pager that holds `held` got from
// the run of record: each capcode the run advances as that place has it
// (the pager still in the programmer, say, or one back from a place before);
// -1 when it holds no such place's.
int32 place_held(const PAGER_INFO &record, const RUN_INFO &run, int32 place,
                 const PAGER_INFO &held);

// The serial number of the pager at place, as wide as the first one (with
// its leading zeros); empty when the run gives none, or when it would not
// fit in the record's serial number.
std::string run_serial(const RUN_INFO &run, int32 place);

// The operator's word before a pager.
enum RUN_ANSWER : int8u { ANSWER_PROGRAM, ANSWER_SKIP, ANSWER_END };

// What became of a pager of the run.
enum RUN_OUTCOME : int8u {
    PAGER_NONE,       // nothing yet; for a run's pager of unknown outcome: there was none
    PAGER_PROGRAMMED, // programmed (and verified, when the run asks for it)
    PAGER_FAILED,     // not programmed: its place stays, for the next pager or this one again
    PAGER_SKIPPED,    // skipped by the operator: its capcodes go to no pager
    // The run stopped during it, or its programming ended without success
    // after a write block went to the programmer (it may be partly
    // programmed): its capcodes go to no other pager.
    PAGER_UNKNOWN,
    PAGER_REUSED, // the run stopped during it: its capcodes go to the next pager again
    // The register gives one of its capcodes to another pager (why tells
    // who): its place goes to no pager and counts as skipped.
    PAGER_PASSED_OVER,
    // Read before its programming and not programmed: another operator's, or
    // one that holds an earlier place's capcodes. Its place stays, for the
    // pager put in after it; nothing is counted.
    PAGER_REFUSED,
};

// One pager of the run.
struct RUN_PAGER {
    int32 place = 0;      // its place in the run, from 0
    bool fits = false;    // its capcodes stay within LAST_CAPCODE (only a pager of unknown
                          // outcome found on a resume can be without)
    PAGER_INFO pager{};   // what it gets: the run's configuration, its capcodes and serial number
    std::string capcodes; // the capcodes that the run advances, as it gets them; empty unless fits
    std::string serial;   // its serial number; empty when the run gives none
    std::string holder;   // a list run: its holder, as the list names it; empty when none
    std::string holder_unkept; // why the register did not keep its holder; empty when it did
    RUN_OUTCOME outcome = PAGER_NONE;
    int16 result = 0;      // the result code of its programming, once it was programmed
    int log_error = 0;     // a pager given up: errno when its line could not be logged, else 0
    int32 held_place = -1; // PAGER_REFUSED for the capcodes it holds: that place; else -1
    std::string why;       // PAGER_PASSED_OVER: who has its capcode
    // Its capcodes reserved for it in the register, when program is called.
    RESERVATION reservation{};
};

// What programming a pager came to.
struct PAGER_PROGRAMMING {
    int16 result = 0;    // the exchange's result code
    bool partly = false; // not successful, after a write block went to the programmer
};

// What a look at the pager in the programmer, before it is programmed,
// found.
struct PAGER_LOOK {
    int16 result = 0;     // the read's result code: other than success, the pager is not
                          // programmed and counts as failed, as one that failed before any block
    bool refused = false; // read and refused by the caller, which told why (another operator's)
    PAGER_INFO held{};    // what the pager holds, once read
};

// What differs between the callers of a run. Each callback gets the run as it
// stands and the pager; caller is handed back as it was given.
struct RUN_CALLS {
    void *caller;
    // Asked before each pager is programmed.
    RUN_ANSWER (*ask)(void *caller, const RUN_INFO &run, const RUN_PAGER &pager);
    // Programs the pager (and logs the exchange, ending its reservation with
    // what the programming came to). Its place is taken, on disk, and its
    // capcodes reserved in the register when this is called.
    PAGER_PROGRAMMING (*program)(void *caller, const RUN_INFO &run, const RUN_PAGER &pager);
    // What became of the pager (programmed, failed, skipped, unknown or
    // refused), as soon as it is known, before the progress is saved.
    void (*done)(void *caller, const RUN_INFO &run, const RUN_PAGER &pager);
    // When given: reads the pager after the operator's Enter, before its place
    // is taken. A pager that holds the capcodes of an earlier place is that
    // pager again, and is refused as one the caller refuses is: nothing is
    // programmed and the operator is asked again for the same place.
    PAGER_LOOK (*look)(void *caller, const RUN_INFO &run, const RUN_PAGER &pager) = nullptr;
};

// How a run stands: why it could not begin or go on, or how it ended.
enum RUN_STOP : int8u {
    RUN_GOES_ON,           // begun or resumed; after go_on_run, ended by its count or the operator
    RUN_UNREADABLE,        // data\NAME.run is there but cannot be read (read.error)
    RUN_UNUSABLE,          // data\NAME.run holds no whole, sound run (check tells why)
    RUN_NONE_TO_RESUME,    // a resume, and there is no data\NAME.run
    RUN_KEPT,              // a new run, but data\NAME.run holds one: its places were given out
    RUN_ADVANCES_OFF,      // the run would advance capcode `capcode`, which is off in the record
    RUN_PAST_LAST_CAPCODE, // the capcodes of the pager at `place` would pass LAST_CAPCODE
    RUN_NOT_SAVED,         // the progress could not be saved at save_point (save tells why)
    // The register could not be read or written (why): the pager at `place`
    // was not programmed, and its place stays for a resume.
    RUN_NO_REGISTER,
    // A resume with a count below what the run already holds: `place` is the
    // least count it takes (its own count, or the places it gave out).
    RUN_COUNT_BELOW,
    // A resume with a count, of a run of a customer's list: it is the
    // list's pagers, no more.
    RUN_LIST_NOT_EXTENDED,
};
// The moments the progress is saved.
enum RUN_SAVE_POINT : int8u {
    SAVE_AT_START, // before the first pager: none was programmed
    SAVE_TAKEN,    // the place of the pager at `place` taken: the pager was not programmed
    SAVE_DONE,     // after the pager at `place`: a resume takes it as of unknown outcome
};

// A run of a record, from begin_run to the end of go_on_run.
struct PRODUCTION_RUN {
    std::string name;             // the record's
    PAGER_INFO base{};            // what every pager gets, before its capcodes and serial number
    RUN_INFO run{};               // its settings and progress
    std::vector<LIST_PAGER> list; // a list run (run.list): its places, from data\NAME.lst
    RECORD_READ read;             // data\NAME.run as begin_run found it
    RUN_CHECK check;              // and what it holds as a whole, when it was opened
    RECORD_STAMP stamp;           // data\NAME.run as last read or saved
    RUN_PAGER unknown; // a resume's pager of unknown outcome: PAGER_UNKNOWN or PAGER_REUSED
    RUN_STOP stop = RUN_GOES_ON;
    int32 place = 0; // RUN_PAST_LAST_CAPCODE, RUN_NOT_SAVED: the pager it stopped at
    int capcode = 0; // RUN_ADVANCES_OFF: the capcode that is off, 0 to 5
    RUN_SAVE_POINT save_point = SAVE_AT_START; // RUN_NOT_SAVED
    RECORD_SAVE save;                          // RUN_NOT_SAVED: why not
    std::string why;                           // RUN_NO_REGISTER: why not
    int32 reused = -1; // --reuse-unknown: the place given again, the same pager's as before
    // Once ended as RUN_GOES_ON: 0 when it went as asked (every pager of its
    // count programmed; without a count, none failed or skipped), else the
    // result code of its last failure, User Aborted when none failed.
    int16 result = 0;
};

// The run of record NAME, each pager base with its place's capcodes: a new
// one with settings' count, step, advance, verify, serial and serial_step,
// or with resume the one that data\NAME.run keeps, with its own settings;
// a resume with extend_to (0: none) goes on to that count, a finished run
// too, and one below the run's own count or the places it gave out is
// refused.
// A run that would advance a capcode which base has off is refused: every
// pager would get the same capcodes. A pager of unknown outcome that the
// resumed run finds is given up, its capcodes logged with why
// (reuse_unknown: they go to the next pager again). A register that cannot
// be opened stops the run before anything is saved. The run's progress is
// saved before any pager; stop tells why it cannot go on.
// With list (a new run), the run's places are the list's pagers, in its
// order: its count theirs, the one capcode settings advance each pager's
// own from the list; the list is kept in data\NAME.lst before the run file.
// A resumed list run takes them from there (a list that cannot be taken:
// RUN_UNUSABLE, check.why says why); it is not extended
// (RUN_LIST_NOT_EXTENDED).
PRODUCTION_RUN begin_run(const char *name, const PAGER_INFO &base, const RUN_INFO &settings,
                         bool resume, bool reuse_unknown, int32 extend_to = 0,
                         const std::vector<LIST_PAGER> *list = nullptr);
// The pager at place of a run begun: next_pager's, or a list run's own
// capcode, serial and holder at that place.
RUN_PAGER place_pager(const PRODUCTION_RUN &run, int32 place);
// The pagers of a run begun, one after another, until its count is reached
// or the operator ends it, or a pager was User Aborted or of unknown
// outcome (its place stays taken on disk, for a resume to give it up), or
// the register failed; stop and result tell how it ended. A skipped pager
// is logged with why, as is a place passed over for the register; a refused
// one (calls.look) is asked for again. The pager's own capcodes (the
// record's roles) are looked up before the operator is asked for it, and
// reserved once its place is taken, before calls.program.
void go_on_run(PRODUCTION_RUN &run, const RUN_CALLS &calls);
// Whether every place of the run was given: never, for a run without a count.
bool run_finished(const RUN_INFO &run);
