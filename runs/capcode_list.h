#pragma once
// A customer's list of pagers, one a row: the individual capcode each
// pager gets, and perhaps its holder's name and its serial number. A run
// from such a list programs exactly those capcodes, in the list's order,
// with the record's shared capcodes; every row is checked before the first
// pager, so that nothing is programmed from a list with a fault in it.
#include "records/pager_info.h"
#include "records/records.h"

#include <functional>
#include <string>
#include <vector>

// The lowest capcode the form takes; the highest is LAST_CAPCODE.
const long LIST_LOWEST_CAPCODE = 8;

// One pager of the list.
struct LIST_PAGER {
    int32u line = 0;    // where its row begins in the file, counted from 1
    long capcode = -1;  // its individual capcode
    std::string name;   // its holder, or what it is for; empty when none
    std::string serial; // its serial number, 1 to 6 digits; empty when none
};

// A row that is not taken, and why.
struct LIST_FAULT {
    int32u line = 0;
    std::string why; // "capcode 1300017 is in frame 1, the record's shared capcodes in frame 0"
};

struct CAPCODE_LIST {
    std::vector<LIST_PAGER> pagers; // the rows taken, in the file's order
    std::vector<LIST_FAULT> faults; // the rows refused, in the file's order
    std::string why;                // the file as a whole cannot be taken (no capcode column)
};

// Who else holds a capcode: why, when another pager than the row's holds
// it (its serial makes it the same pager); empty when none does.
using LIST_HOLDER = std::function<std::string(const LIST_PAGER &pager)>;

// The rows of a CSV text (RFC 4180), for pagers of record whose one
// individual capcode (individual) each row gives. Its first row names its
// columns when it does not begin with a number: "capcode" (which must be
// there), "name" or "holder", "serial", in any order and letter case, other
// columns left alone; without such a row the columns are capcode, name,
// serial. Each row is refused, with its line, for a capcode that is no
// number or outside LIST_LOWEST_CAPCODE to LAST_CAPCODE, one not in the
// frame of the record's shared capcodes (shared_frame) or one of them, a
// capcode or serial number an earlier row has, a name that name_fault
// refuses, a serial that is not 1 to 6 digits, or a capcode `held` says
// another pager has.
CAPCODE_LIST check_customer_list(const std::string &text, const PAGER_INFO &record,
                                 const bool individual[6], const LIST_HOLDER &held);

// The frame the list's capcodes must be in: that of record's capcodes in
// use that are not individual (the pager's capcodes share one frame); -1
// when every capcode in use is individual.
int shared_frame(const PAGER_INFO &record, const bool individual[6]);

extern const RECORD_FILES LIST_FILES; // NAME.lst, its backup NAME.lsb

// A list run's pagers, kept in data\NAME.lst beside its run file in the
// record files' format, one key a place: pager[0]=[1300016][Dr. Smith][000123].
RECORD_SAVE write_list(const std::vector<LIST_PAGER> &pagers, const char *name);
// data\NAME.lst read back; false, with why, when it is not there, cannot be
// read or is not as written (a place missing, twice, or out of order).
bool read_list(std::vector<LIST_PAGER> &pagers, const char *name, std::string &why);
