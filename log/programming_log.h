#pragma once
// The programming log: one entry, a CSV line in data\log.csv, for every read
// and every programming of a pager, from the form, a command or a run, so the
// shop can tell which pager got which capcode and when. The entries are kept
// in the register (register/register_log.h); these are their fields.
#include "log/csv.h"
#include "records/pager_info.h"

#include <string>
#include <vector>

extern const char *const LOG_FILE; // data\log.csv

// The log's columns, the header line's names in order.
enum LOG_COLUMN : int {
    LOG_TIME,
    LOG_OPERATION,
    LOG_RECORD,
    LOG_RESULT,
    LOG_RESULT_TEXT,
    LOG_VERIFIED,
    LOG_PAGER_BYTES,
    LOG_CAPCODE_1, // to LOG_CAPCODE_1 + 5
    LOG_FRAME = LOG_CAPCODE_1 + 6,
    LOG_BAUD_RATE,
    LOG_LOGIC,
    LOG_SERIAL,
    LOG_COLUMNS,
};
extern const char *const LOG_HEADER[LOG_COLUMNS];

// What one exchange did.
enum LOG_VERIFY : signed char { VERIFY_NOT_ASKED = -1, VERIFY_FAILED = 0, VERIFY_PASSED = 1 };
struct LOG_ENTRY {
    const char *operation = ""; // read, program, run or label
    const char *record = "";    // the record's name (code page 437)
    int result = 0;             // the exchange's result code 0 to 5
    LOG_VERIFY verified = VERIFY_NOT_ASKED;
    const unsigned char *image = nullptr; // the pager's bytes, when the exchange read them
    const PAGER_INFO *config = nullptr;   // what was read or programmed; none after a failed read
    const char *serial = "";              // the serial number a run gave the pager
    // In place of a result, what became of the pager: why a run gave it up,
    // its capcodes never given again, or whether its label was printed.
    const char *note = nullptr;
    long long pager = 0; // the register's pager the entry is about, when one
};

// The fields of the entry's line (csv_line makes the line); time is the
// local time in ISO 8601.
std::vector<std::string> log_fields(const LOG_ENTRY &entry, const std::string &time);

// Why the log could not be written, as the operator reads it: what stands at
// its name when that is no file to append to (a link, a FIFO, a device),
// else the system's words.
std::string log_problem(int error);
