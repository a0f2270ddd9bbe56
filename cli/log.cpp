// norvak log: the programming log's lines that the options choose, as CSV
// to a file or a pipe and as a table on a terminal.
#include "base/host.h"
#include "cli/command_parts.h"
#include "cli/commands.h"
#include "files/dosfile.h"
#include "register/register.h"
#include "register/register_log.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace cli {

namespace {

// Whether a log line is one that the options ask for.
bool wanted(const COMMAND_OPTIONS &o, const std::vector<std::string_view> &f) {
    if (f.size() < std::size_t(LOG_COLUMNS)) return false;
    if (o.capcode >= 0) {
        bool found = false;
        for (int i = 0; i < 6 && !found; ++i) {
            std::string_view capcode = f[LOG_CAPCODE_1 + i];
            found = !capcode.empty() && std::atol(std::string(capcode).c_str()) == o.capcode;
        }
        if (!found) return false;
    }
    if (!o.record.empty() && !dos_same_name(f[LOG_RECORD], o.record)) return false;
    // Local times in ISO 8601 sort as text; the date given is their start.
    return o.since.empty() || f[LOG_TIME].compare(0, o.since.size(), o.since) >= 0;
}

// The table's columns: the log's, with the six capcodes in one. The 80
// columns hold those read first, the time to the minute, the result with
// whether it was verified and the capcodes folded; --wide has them all.
const int LOG_CAPCODES = -1, LOG_SHORT_TIME = -2, LOG_RESULT_VERIFIED = -3;
struct LOG_TABLE_COLUMN {
    const char *title;
    int column;  // LOG_CAPCODES: the capcodes in use
    bool narrow; // in the 80 columns (the others only with --wide)
    bool cut;    // may be cut there to fit
};
const LOG_TABLE_COLUMN LOG_TABLE[] = {
    {"Time", LOG_TIME, false, false},          {"Time", LOG_SHORT_TIME, true, false},
    {"Operation", LOG_OPERATION, true, false}, {"Record", LOG_RECORD, true, true},
    {"Result", LOG_RESULT_TEXT, false, false}, {"Result", LOG_RESULT_VERIFIED, true, true},
    {"Verified", LOG_VERIFIED, false, false},  {"Capcodes", LOG_CAPCODES, true, false},
    {"Frame", LOG_FRAME, false, false},        {"Baud", LOG_BAUD_RATE, false, false},
    {"Logic", LOG_LOGIC, false, false},        {"Serial", LOG_SERIAL, true, false},
};
const int LOG_TABLE_COLUMNS = sizeof LOG_TABLE / sizeof LOG_TABLE[0];

// A cell of the table. Narrow, the capcodes are one (the one asked for, or
// the first) and how many more: 1234567 +2.
std::string table_cell(const COMMAND_OPTIONS &o, const std::vector<std::string_view> &f, int column,
                       bool narrow) {
    if (column == LOG_SHORT_TIME) return escaped(short_time(std::string(f[LOG_TIME])), false);
    if (column == LOG_RESULT_VERIFIED) {
        std::string_view verified = f[LOG_VERIFIED];
        return escaped(f[LOG_RESULT_TEXT], false) + (verified == "yes"  ? ", verified"
                                                     : verified == "no" ? ", not verified"
                                                                        : "");
    }
    if (column >= 0) return escaped(f[std::size_t(column)], false);
    std::string capcodes, first;
    int count = 0;
    for (int i = 0; i < 6; ++i) {
        std::string_view capcode = f[LOG_CAPCODE_1 + i];
        if (capcode.empty()) continue;
        ++count;
        capcodes += (capcodes.empty() ? "" : " ") + escaped(capcode, false);
        bool asked = o.capcode >= 0 && std::atol(std::string(capcode).c_str()) == o.capcode;
        if (first.empty() || asked) first = escaped(capcode, false);
    }
    if (!narrow) return capcodes;
    return count > 1 ? first + " +" + std::to_string(count - 1) : first;
}

// A line of the table: each cell but the last padded to its column's width
// and two spaces, the spaces at its end left off.
void put_table_line(const std::vector<std::string> &cells, const std::vector<std::size_t> &width) {
    std::fputs(table_line(cells.data(), width.data(), int(cells.size())).c_str(), out);
}

// The entries that the options may choose, a row at a time, in the order
// they were made, up to entry LAST when it is above 0: with a capcode, only
// those that hold it, through the register's index of them; with a day,
// those made since, through the index of their times.
DB_RESULT each_entry(DATABASE *db, const COMMAND_OPTIONS &o, long long last,
                     bool (*each)(void *, const DB_ROW &), void *caller) {
    std::string sql = std::string("SELECT ") + ENTRY_SELECT + " FROM entries WHERE ";
    std::vector<DB_VALUE> params;
    if (o.capcode >= 0) {
        sql += "id IN (SELECT entry FROM entry_capcodes WHERE capcode = $1)";
        params.push_back(db_number(o.capcode));
    } else {
        sql += "id > $1";
        params.push_back(db_number(0));
    }
    if (last > 0) {
        sql += " AND id <= $" + std::to_string(params.size() + 1);
        params.push_back(db_number(last));
    }
    // The day's entries through the index of their times, not the whole log.
    if (!o.since.empty()) {
        sql += " AND time >= $" + std::to_string(params.size() + 1);
        params.push_back(db_text(o.since));
    }
    return db_each(db, sql + " ORDER BY id", params, each, caller);
}

// One pass over the chosen entries: the table's widths measured, or the
// lines printed.
struct LOG_PASS {
    const COMMAND_OPTIONS *o;
    bool table;
    bool measure;
    bool narrow = false;
    std::vector<int> columns; // of LOG_TABLE, in the table
    std::vector<std::size_t> width;
    long long last = 0; // the last entry the pass saw
    ENTRY_LINE line;
    std::vector<std::string_view> fields;
};

bool take_entry(void *caller, const DB_ROW &row) {
    LOG_PASS &p = *static_cast<LOG_PASS *>(caller);
    entry_of_row(row, p.line);
    p.last = p.line.id;
    // A line of an old log with fewer fields than the log's is kept in the
    // register, but is no line of the log to show.
    if (!p.line.whole) return true;
    p.fields.assign(p.line.fields.begin(), p.line.fields.end());
    if (!wanted(*p.o, p.fields)) return true;
    if (!p.table) {
        std::fputs(entry_csv_line(p.line).c_str(), out);
        return true;
    }
    std::vector<std::string> cells;
    for (std::size_t c = 0; c < p.columns.size(); ++c) {
        std::string cell = table_cell(*p.o, p.fields, LOG_TABLE[p.columns[c]].column, p.narrow);
        if (p.measure)
            p.width[c] = std::max(p.width[c], cell.size());
        else
            cells.push_back(p.narrow ? cut_cell(cell, p.width[c]) : cell);
    }
    if (!p.measure) put_table_line(cells, p.width);
    return true;
}

} // namespace

int run_log(const COMMAND_OPTIONS &o) {
    std::string file = shown_path(LOG_FILE);
    if (register_missing()) {
        // No register yet: a log from before it is taken in first.
        FILE *in = dos_fopen(LOG_FILE, "rb");
        if (!in) {
            int error = errno;
            fail(error == ENOENT
                     ? "no programming log " + file + ": no pager has been read or programmed"
                     : "cannot read " + file + ": " + reason(error));
            return error == ENOENT ? EXIT_MISSING : EXIT_CANNOT_READ;
        }
        std::fclose(in);
    }
    std::string why;
    DATABASE *db = register_db(why);
    if (!db) {
        fail("cannot read the programming log: " + why);
        return EXIT_CANNOT_READ;
    }
    // A row at a time, each chosen line printed as it comes, so that a log
    // of any length takes the same memory. On a terminal a table, its widths
    // measured in a pass of their own over the entries made so far.
    LOG_PASS pass;
    pass.o = &o;
    pass.table = pass.measure = as_table(o);
    pass.narrow = !o.wide;
    std::vector<std::string> titles;
    bool may_cut[LOG_TABLE_COLUMNS];
    for (int c = 0; c < LOG_TABLE_COLUMNS; ++c) {
        // Wide, the time, the result and verified are the log's own.
        bool own = LOG_TABLE[c].column >= 0 || LOG_TABLE[c].column == LOG_CAPCODES;
        if (pass.narrow ? !LOG_TABLE[c].narrow : !own) continue;
        may_cut[pass.columns.size()] = pass.narrow && LOG_TABLE[c].cut;
        pass.columns.push_back(c);
        titles.push_back(LOG_TABLE[c].title);
        pass.width.push_back(titles.back().size());
    }
    DB_RESULT r;
    if (pass.table) {
        r = each_entry(db, o, 0, take_entry, &pass);
        if (r.status == DB_OK) {
            fit_widths(pass.width.data(), titles.data(), may_cut, int(titles.size()));
            put_table_line(titles, pass.width);
        }
        pass.measure = false;
        // Not the entries that another program made since.
        if (r.status == DB_OK && pass.last > 0) r = each_entry(db, o, pass.last, take_entry, &pass);
    } else {
        std::vector<std::string> header(LOG_HEADER, LOG_HEADER + LOG_COLUMNS);
        std::fputs(csv_line(header).c_str(), out);
        r = each_entry(db, o, 0, take_entry, &pass);
    }
    if (r.status != DB_OK) {
        fail("cannot read the programming log: " + r.why);
        return EXIT_CANNOT_READ;
    }
    return 0;
}

} // namespace cli
