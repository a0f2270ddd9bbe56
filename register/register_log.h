#pragma once
// The programming log's entries in the register, and data\log.csv, the
// shop's spreadsheet copy of this bench's entries.
//
// How the two never disagree: the CSV copy is only ever written from the
// register's rows, never from the entry at hand. An entry goes into the
// register first; then, holding the register's write lock, every entry of
// this copy after the last one the copy took is written to it in order,
// and the register notes that entry and the file's length after it. So:
// - a copy that could not be written (a full disk, a folder at its name)
//   simply lags, and the next entry catches it up;
// - a copy whose length is not what the register last wrote was changed by
//   someone else: it is kept beside it (log.csv.old, or .old2 ...) and
//   written again whole from the register;
// - a program killed between its write and the note leaves the file longer
//   by exactly the next entry's line: that line is taken as written.
#include "db/database.h"
#include "log/programming_log.h"
#include "register/log_import.h"

#include <string>

// What append_log returns when the register could not take the entry: the
// exchange went unrecorded (a caller refuses the exchanges still to come).
// Any other value but 0 is the errno of why only the CSV copy lags.
const int LOG_UNREGISTERED = -1;

// The entry, now, in the register and then in the CSV copy: 0, the errno of
// why the copy could not be brought up to date (the entry is in the
// register all the same), or LOG_UNREGISTERED. With why, the reason in the
// operator's words for either.
int append_log(const LOG_ENTRY &entry, std::string *why = nullptr);

// The two halves of append_log. The entry in the register: its id, or -1
// with why (its path or server named).
long long register_entry(const LOG_ENTRY &entry, std::string &why);
// The CSV copy brought up to date from the register: 0 or the errno of why
// not (why in words).
int update_log_copy(std::string &why);

// What went wrong for the value append_log returned, for a caller that kept
// only that: the register's last reason for LOG_UNREGISTERED, else
// log_problem's words.
std::string append_problem(int error);

// The fields of an entry's row as the log holds them (the log's columns,
// those of a short line only), and the line written for it in the copy.
struct ENTRY_LINE {
    long long id = 0;
    std::vector<std::string> fields; // as many as the line had (up to LOG_COLUMNS)
    bool whole = false;              // all of the log's columns
    std::string extra;               // what a long line held past them, as CSV
};
// The columns to select for an entry: id, the log's columns, extra.
extern const char *const ENTRY_SELECT;
void entry_of_row(const DB_ROW &row, ENTRY_LINE &line);
std::string entry_csv_line(const ENTRY_LINE &line);
