// norvak pagers: the delivery list, the register's pagers of a record, a
// run, a serial range or a time span, one pager a row, each capcode with
// the name its record gives it and the pager with whom a customer's list
// gave it to: as CSV to a file or a pipe (or with --csv), as a table on a terminal that fits 80
// columns (every column with --wide). A row at a time, so a register of any size takes the same
// memory.
#include "cli/command_parts.h"
#include "cli/commands.h"
#include "files/dosfile.h"
#include "records/names.h"
#include "register/register.h"
#include "register/reservations.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace cli {

namespace {

// The names the operator gave the capcodes of a pager's record ("All
// staff"), kept beside it: each record's read once, however many of its
// pagers come and in whatever order (a shop has far fewer records than
// pagers).
using NAMES_SEEN = std::map<std::string, RECORD_NAMES>;
const RECORD_NAMES &names_of(NAMES_SEEN &seen, const std::string &record) {
    auto found = seen.find(record);
    if (found == seen.end()) found = seen.emplace(record, record_names(record.c_str())).first;
    return found->second;
}

// What a table cell of a pager shows.
enum PAGER_CELL : unsigned char {
    CELL_SERIAL,
    CELL_PAGER,
    CELL_RECORD,
    CELL_RUN,
    CELL_INDIVIDUAL,
    CELL_SHARED,
    CELL_FRAME,
    CELL_BAUD,
    CELL_PROGRAMMED,
    CELL_VERIFIED,
    CELL_LABEL,
    CELL_STATE,
    CELL_REPLACED_BY,
    CELL_BENCH,
    CELL_CHANGED,
};

// The table's columns. The 80 columns hold what tells a record's pagers
// apart: the shared capcodes are the record's, on every pager of it alike.
struct PAGER_COLUMN {
    const char *title;
    PAGER_CELL cell;
    bool narrow; // in the 80 columns
    bool cut;    // may be cut there to fit
};
const PAGER_COLUMN PAGER_TABLE[] = {
    {"Serial", CELL_SERIAL, true, false},
    {"Pager", CELL_PAGER, false, false},
    {"Record", CELL_RECORD, true, true},
    {"Run", CELL_RUN, false, false},
    {"Individual", CELL_INDIVIDUAL, true, true},
    {"Shared", CELL_SHARED, false, false},
    {"Frame", CELL_FRAME, false, false},
    {"Baud", CELL_BAUD, false, false},
    {"Programmed", CELL_PROGRAMMED, true, false},
    {"Verified", CELL_VERIFIED, true, false},
    {"Label", CELL_LABEL, true, false},
    {"State", CELL_STATE, true, false},
    {"Replaced by", CELL_REPLACED_BY, false, false},
    {"Bench", CELL_BENCH, false, false},
    {"Changed", CELL_CHANGED, false, false},
};
const int PAGER_TABLE_COLUMNS = sizeof PAGER_TABLE / sizeof PAGER_TABLE[0];

std::string yes_no(int known) {
    return known < 0 ? "" : known ? "yes" : "no";
}

// A pager's individual or shared capcodes, each with its name when it has
// one: all of them, or (narrow) the first and how many more.
std::string capcodes_cell(const PAGER_ROW &p, const RECORD_NAMES &names, bool individual,
                          bool narrow) {
    std::string cell;
    int count = 0;
    for (int i = 0; i < 6; ++i) {
        if (p.capcode[i].empty() || p.individual[i] != individual) continue;
        if (++count > 1 && narrow) continue;
        const std::string &name = names.capcode[i];
        cell += (cell.empty() ? "" : " ") + p.capcode[i] + (name.empty() ? "" : " (" + name + ")");
    }
    if (count > 1 && narrow) cell += " +" + std::to_string(count - 1);
    return cell;
}

std::string pager_cell(const PAGER_ROW &p, const RECORD_NAMES &names, PAGER_CELL cell,
                       bool narrow) {
    switch (cell) {
    case CELL_SERIAL: return p.serial;
    case CELL_PAGER: return std::to_string(p.id);
    case CELL_RECORD: return p.record;
    case CELL_RUN: return p.run_place >= 0 ? std::to_string(p.run_place + 1) : "";
    case CELL_INDIVIDUAL: {
        // Whom the customer's list gave the pager to stands with its own
        // capcodes: 1300016 Dr Smith.
        std::string cell = capcodes_cell(p, names, true, narrow);
        if (!p.holder.empty()) cell += (cell.empty() ? "" : " ") + p.holder;
        return cell;
    }
    case CELL_SHARED: return capcodes_cell(p, names, false, narrow);
    case CELL_FRAME: return p.frame;
    case CELL_BAUD: return p.baud_rate;
    case CELL_PROGRAMMED: return narrow ? p.programmed.substr(0, 10) : p.programmed;
    case CELL_VERIFIED: return yes_no(p.verified);
    case CELL_LABEL: return p.label ? "yes" : "no";
    case CELL_STATE: return p.state;
    case CELL_REPLACED_BY: return p.replaced_by ? std::to_string(p.replaced_by) : "";
    case CELL_BENCH: return p.bench;
    case CELL_CHANGED: return p.changed;
    }
    return "";
}

// The CSV's header and a pager's line: each capcode in its place with its
// role and name, so a spreadsheet finds capcode 2 in one column, then the
// pager's holder.
std::vector<std::string> csv_header() {
    std::vector<std::string> header{"serial_number", "record", "run_place"};
    for (int i = 1; i <= 6; ++i)
        for (const char *what : {"capcode_", "role_", "name_"})
            header.push_back(what + std::to_string(i));
    header.push_back("holder");
    for (const char *what : {"frame", "baud_rate", "programmed", "verified", "label", "state",
                             "pager", "replaced_by", "bench", "changed"})
        header.push_back(what);
    return header;
}

std::vector<std::string> csv_fields(const PAGER_ROW &p, const RECORD_NAMES &names) {
    std::vector<std::string> fields{p.serial, p.record, pager_cell(p, names, CELL_RUN, false)};
    for (int i = 0; i < 6; ++i) {
        bool used = !p.capcode[i].empty();
        fields.push_back(p.capcode[i]);
        fields.push_back(!used ? "" : p.individual[i] ? "individual" : "shared");
        fields.push_back(used ? names.capcode[i] : "");
    }
    fields.push_back(p.holder);
    for (PAGER_CELL cell : {CELL_FRAME, CELL_BAUD, CELL_PROGRAMMED, CELL_VERIFIED, CELL_LABEL,
                            CELL_STATE, CELL_PAGER, CELL_REPLACED_BY, CELL_BENCH, CELL_CHANGED})
        fields.push_back(pager_cell(p, names, cell, false));
    return fields;
}

// One pass over the chosen pagers: the table's widths measured, or the
// rows printed.
struct PAGERS_PASS {
    bool table = false, measure = false, narrow = false;
    std::vector<int> columns; // of PAGER_TABLE, in the table
    std::vector<std::size_t> width;
    long long last = 0; // the highest pager the measure saw
    NAMES_SEEN names;
};

bool take_pager(void *caller, const PAGER_ROW &p) {
    PAGERS_PASS &pass = *static_cast<PAGERS_PASS *>(caller);
    const RECORD_NAMES &names = names_of(pass.names, p.record);
    if (!pass.table) {
        std::fputs(csv_line(csv_fields(p, names)).c_str(), out);
        return true;
    }
    std::vector<std::string> cells;
    for (std::size_t c = 0; c < pass.columns.size(); ++c) {
        std::string cell =
            escaped(pager_cell(p, names, PAGER_TABLE[pass.columns[c]].cell, pass.narrow), false);
        if (pass.measure) {
            pass.width[c] = std::max(pass.width[c], cell.size());
        } else {
            cells.push_back(pass.narrow ? cut_cell(cell, pass.width[c]) : cell);
        }
    }
    pass.last = std::max(pass.last, p.id);
    if (!pass.measure)
        std::fputs(table_line(cells.data(), pass.width.data(), int(cells.size())).c_str(), out);
    return true;
}

int register_unread(const std::string &why) {
    fail("the register cannot be read: " + why);
    return EXIT_CANNOT_READ;
}

} // namespace

int run_pagers(const COMMAND_OPTIONS &o) {
    PAGER_QUERY query;
    query.record = o.run.empty() ? o.name : o.run;
    query.run = !o.run.empty();
    query.since = o.since;
    query.until = o.until;
    if (o.given & OPTION_SERIAL) {
        query.serial_from = std::atoll(o.serial.c_str());
        query.serial_to = o.serial_last >= 0 ? o.serial_last : query.serial_from;
    }
    // A register that cannot be read is told before the list's first line.
    std::string why;
    if (!register_db(why)) return register_unread(why);
    if (!query.record.empty()) {
        // A record that is neither in data/ nor in the register is a
        // typing slip, told with the records it may have meant.
        bool has = false;
        std::string file = "data\\" + query.record + ".dat";
        if (dos_modified(file.c_str()) < 0) {
            if (!record_has_pagers(query.record, has, why)) return register_unread(why);
            if (!has) {
                fail(no_record(query.record.c_str()));
                return EXIT_MISSING;
            }
        }
    }
    PAGERS_PASS pass;
    pass.table = as_table(o);
    if (!pass.table) {
        std::fputs(csv_line(csv_header()).c_str(), out);
        if (!each_pager(query, take_pager, &pass, why)) return register_unread(why);
        return 0;
    }
    // A table: its widths measured in a pass of their own, over the pagers
    // the register had then.
    pass.narrow = !o.wide;
    std::vector<std::string> titles;
    for (int c = 0; c < PAGER_TABLE_COLUMNS; ++c) {
        // One record's list names it once, in the command, not on every row.
        bool one_record = !query.record.empty() && PAGER_TABLE[c].cell == CELL_RECORD;
        if ((pass.narrow && !PAGER_TABLE[c].narrow) || (pass.narrow && one_record)) continue;
        pass.columns.push_back(c);
        titles.push_back(PAGER_TABLE[c].title);
        pass.width.push_back(titles.back().size());
    }
    pass.measure = true;
    if (!each_pager(query, take_pager, &pass, why)) return register_unread(why);
    if (pass.narrow) {
        bool may_cut[PAGER_TABLE_COLUMNS];
        for (std::size_t c = 0; c < pass.columns.size(); ++c)
            may_cut[c] = PAGER_TABLE[pass.columns[c]].cut;
        fit_widths(pass.width.data(), titles.data(), may_cut, int(titles.size()));
    }
    std::fputs(table_line(titles.data(), pass.width.data(), int(titles.size())).c_str(), out);
    pass.measure = false;
    if (pass.last == 0) return 0;
    query.last = pass.last;
    if (!each_pager(query, take_pager, &pass, why)) return register_unread(why);
    return 0;
}

} // namespace cli
