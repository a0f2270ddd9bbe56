#pragma once
// A programming log from before the register, data/log.csv, taken into it
// once: each of its lines an entry, and the pagers that its programmings
// tell of, with the capcodes they hold.
#include "db/database.h"

#include <string>
#include <vector>

// Which capcodes (1 to 6) of a record are its pagers' own; false when it
// cannot be told, and capcode 1 is taken. Set by the layer that knows the
// records' roles; none: capcode 1.
using RECORD_ROLES = bool (*)(const std::string &record, bool individual[6]);
extern RECORD_ROLES import_roles;

// The mark of a CSV copy: the last entry written to it and the file's
// length after it (-1: the file is to be written again whole).
struct CSV_MARK {
    long long entry = 0;
    long long bytes = 0;
};

// Inside a transaction: the mark of COPY (a log.csv's absolute path, whose
// DOS path is FILE), on BENCH, made when the register has none. A log found there
// with no mark is taken in first, every line an entry: a line with fewer
// fields than the log's columns keeps those it has (the rest NULL), one
// with more keeps the rest as CSV text in the entry's `extra`. False, with
// why, when the log could not be read or the register written.
// With LATER, a log that is there but cannot be read (a folder at its
// name) leaves the copy without a mark for now (mark.entry -1), no failure.
bool copy_mark(DATABASE *db, const std::string &copy, const char *file, const std::string &bench,
               CSV_MARK &mark, std::string &why, bool later = false);
// The data folder's log taken in, once, at the register's open, as BENCH's.
bool import_log_once(DATABASE *db, const std::string &bench, std::string &why);

// The CSV copy's name in the register: the absolute path of this data
// folder's log.csv.
std::string log_copy();

// Inside a transaction: the pager that one line of an old log tells of (a
// successful programming, or a run's pager given up with its capcodes),
// made or found again, and the individual capcodes it holds; 0 for a line
// that tells of none, -1 (why) when the register failed.
long long imported_pager(DATABASE *db, const std::vector<std::string> &fields,
                         const std::string &bench, std::string &why);

// The entry of a line's fields (17 columns, fewer, or more: the rest as
// CSV text), with its capcodes, inside a transaction. Its id, or -1 (why).
long long insert_entry(DATABASE *db, const std::vector<std::string> &fields, long long pager,
                       const std::string &bench, const std::string &copy, std::string &why);
