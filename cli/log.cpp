// norvak log: the programming log's lines that the options choose, as CSV
// to a file or a pipe and as a table on a terminal.
#include "base/host.h"
#include "cli/command_parts.h"
#include "cli/commands.h"
#include "files/dosfile.h"
#include "register/register.h"
#include "register/register_log.h"

#include <algorithm>
#include <cctype>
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
    if (!o.record.empty()) {
        std::string_view name = f[LOG_RECORD];
        if (name.size() != o.record.size()) return false;
        for (std::size_t i = 0; i < name.size(); ++i)
            if (std::tolower((unsigned char)name[i]) != std::tolower((unsigned char)o.record[i]))
                return false;
    }
    // Local times in ISO 8601 sort as text; the date given is their start.
    return o.since.empty() || f[LOG_TIME].compare(0, o.since.size(), o.since) >= 0;
}

// The table's columns: the log's, with the six capcodes in one.
struct LOG_TABLE_COLUMN {
    const char *title;
    int column; // -1: the capcodes in use
};
const LOG_TABLE_COLUMN LOG_TABLE[] = {
    {"Time", LOG_TIME},          {"Operation", LOG_OPERATION}, {"Record", LOG_RECORD},
    {"Result", LOG_RESULT_TEXT}, {"Verified", LOG_VERIFIED},   {"Capcodes", -1},
    {"Frame", LOG_FRAME},        {"Baud", LOG_BAUD_RATE},      {"Logic", LOG_LOGIC},
    {"Serial", LOG_SERIAL},
};
const int LOG_TABLE_COLUMNS = sizeof LOG_TABLE / sizeof LOG_TABLE[0];

std::string table_cell(const std::vector<std::string_view> &f, int column) {
    if (column >= 0) return escaped(f[std::size_t(column)], false);
    std::string capcodes;
    for (int i = 0; i < 6; ++i)
        if (!f[LOG_CAPCODE_1 + i].empty())
            capcodes += (capcodes.empty() ? "" : " ") + escaped(f[LOG_CAPCODE_1 + i], false);
    return capcodes;
}

// A line of the table: each cell but the last padded to its column's width
// and two spaces, the spaces at its end left off.
void put_table_line(const std::string *cells, const std::size_t *width) {
    std::fputs(table_line(cells, width, LOG_TABLE_COLUMNS).c_str(), out);
}

// The entries that the options may choose, a row at a time, in the order
// they were made, up to entry LAST when it is above 0: with a capcode, only
// those that hold it, through the register's index of them.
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
        sql += " AND id <= $2";
        params.push_back(db_number(last));
    }
    return db_each(db, sql + " ORDER BY id", params, each, caller);
}

// One pass over the chosen entries: the table's widths measured, or the
// lines printed.
struct LOG_PASS {
    const COMMAND_OPTIONS *o;
    bool table;
    bool measure;
    std::size_t *width;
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
    if (p.measure) {
        for (int c = 0; c < LOG_TABLE_COLUMNS; ++c)
            p.width[c] = std::max(p.width[c], table_cell(p.fields, LOG_TABLE[c].column).size());
    } else if (p.table) {
        std::string cells[LOG_TABLE_COLUMNS];
        for (int c = 0; c < LOG_TABLE_COLUMNS; ++c)
            cells[c] = table_cell(p.fields, LOG_TABLE[c].column);
        put_table_line(cells, p.width);
    } else {
        std::fputs(entry_csv_line(p.line).c_str(), out);
    }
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
    bool table = host_is_terminal(out);
    std::size_t width[LOG_TABLE_COLUMNS];
    for (int c = 0; c < LOG_TABLE_COLUMNS; ++c)
        width[c] = std::strlen(LOG_TABLE[c].title);
    LOG_PASS pass;
    pass.o = &o;
    pass.table = pass.measure = table;
    pass.width = width;
    DB_RESULT r;
    if (table) {
        r = each_entry(db, o, 0, take_entry, &pass);
        if (r.status == DB_OK) {
            std::string cells[LOG_TABLE_COLUMNS];
            for (int c = 0; c < LOG_TABLE_COLUMNS; ++c)
                cells[c] = LOG_TABLE[c].title;
            put_table_line(cells, width);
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
