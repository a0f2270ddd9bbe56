#pragma once
// A run: one configuration programmed into pager after pager, the chosen
// capcodes advanced by a step for each pager's place in the run. Its
// settings and progress are kept in data\NAME.run beside the record, in the
// record files' own format, so a stopped run goes on where it ended.
#include "records/pager_info.h"
#include "records/records.h"

#include <string>

extern const RECORD_FILES RUN_FILES; // NAME.run, its backup NAME.rbk

// The highest capcode a pager takes (21 bits).
const int32 LAST_CAPCODE = 2097151;
// The most pagers a run counts, and the highest place: a count is never
// carried past what its int32 holds.
const int32 RUN_COUNTER_MAX = 999999999;

struct RUN_INFO {
    int32 count;       // pagers in the run; 0 until the operator ends it
    int32 step;        // how far the capcodes advance from one place to the next
    int8u advance[6];  // 1 for each capcode that advances
    int8u verify;      // each pager read back and compared
    char serial[8];    // the first pager's serial number; empty for none
    int32 serial_step; // how far the serial number advances
    int32 next;        // the place of the next pager, from 0
    // The place whose capcode was taken for a pager whose programming has
    // not ended yet (-1: none). Still set when a run is read back, the run
    // stopped during that pager, or its programming ended after a write
    // block went to the programmer: whether it got the capcode is unknown.
    int32 taken;
    int32 programmed, failed, skipped; // pagers so far
    // The places are a customer's list of pagers, kept in data\NAME.lst: the
    // capcode that advances is each place's own from the list, not moved on
    // by the step.
    int8u list;
};

// What data\NAME.run holds as a whole. The program writes every key but
// serial (when there is none) once, each within its range, and the block's
// end; a file that is not so (cut off, damaged, edited by hand) could make
// a run give capcodes again or off its step, so no run goes on from it.
struct RUN_CHECK {
    std::string why;         // the first fault found; empty when the run is whole and sound
    int32u line = 0;         // the line of that fault, counted from 1; 0 when something is missing
    std::string text;        // that line as read, without the white space around it
    int32u advance_line = 0; // the line advance was taken from
};

// A new run: capcode 1 advanced by 8, no count, no serial numbers.
void run_defaults(RUN_INFO &run);
// The defaults, then data\NAME.run (missing without a tone: most records
// have no run), every line whose key is known taken as it reads; with
// check, whether the file holds a whole run that can go on, when it was
// opened. And run saved there (never over a file that changed since it was
// read as `expected`, when given).
RECORD_READ read_run(RUN_INFO &run, const char *name, RUN_CHECK *check = nullptr);
RECORD_SAVE write_run(const RUN_INFO &run, const char *name, const RECORD_STAMP *expected);
