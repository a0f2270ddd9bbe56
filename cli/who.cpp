// norvak who N, who --serial S, who --free FROM: what the register tells of
// a capcode, of a pager, and of the capcodes still free in a frame; a table
// on a terminal that fits 80 columns (every column with --wide), CSV to a
// file or a pipe (or with --csv), as `log` prints.
#include "cli/command_parts.h"
#include "cli/commands.h"
#include "register/reservations.h"

#include <string>
#include <vector>

namespace cli {

namespace {

// The table's columns, in the order of a row's cells. The 80 columns hold
// what tells whose a capcode is: the pager's serial, record and state, the
// day it was programmed, verified and label; --wide has them all.
const std::vector<TABLE_COLUMN> PAGER_TABLE{
    {"Capcode"},
    {"Role"},
    {"Serial"},
    {"Pager", false},
    {"Record", true, true},
    {"Run", false},
    {"State"},
    {"Since", false},
    {"Programmed", true, false, TIME_DAY},
    {"Verified"},
    {"Label"},
    {"Bench", false},
};

// A capcode's row: the capcode, what it is to the pager (individual,
// shared, or free), and the pager as the register has it.
std::vector<std::string> pager_row(const std::string &capcode, const char *role,
                                   const PAGER_ROW *p) {
    if (!p) {
        std::vector<std::string> row(PAGER_TABLE.size());
        row[0] = capcode;
        row[1] = role;
        return row;
    }
    return {capcode,
            role,
            p->serial,
            std::to_string(p->id),
            p->record,
            p->run_place >= 0 ? std::to_string(p->run_place + 1) : "",
            p->state,
            p->changed,
            p->programmed,
            p->verified < 0 ? ""
            : p->verified   ? "yes"
                            : "no",
            p->label ? "yes" : "no",
            p->bench};
}

int register_unread(const std::string &why) {
    fail("the register cannot be read: " + why);
    return EXIT_CANNOT_READ;
}

} // namespace

int run_who(const COMMAND_OPTIONS &o) {
    std::string why;
    std::vector<std::vector<std::string>> rows;
    if (o.given & OPTION_FREE) {
        std::vector<long long> free;
        if (!free_capcodes(o.free_from, o.given & OPTION_PAGERS ? o.count : 10, free, why))
            return register_unread(why);
        for (long long capcode : free)
            rows.push_back({std::to_string(capcode)});
        put_rows(o, {{"Capcode"}}, rows);
        return 0;
    }
    if (o.given & OPTION_SERIAL) {
        PAGER_ROW pager;
        if (!pager_by_serial(o.serial, pager, why)) {
            if (!why.empty()) return register_unread(why);
            fail("no pager with serial number " + o.serial + " in the register");
            return EXIT_MISSING;
        }
        for (int i = 0; i < 6; ++i)
            if (!pager.capcode[i].empty())
                rows.push_back(pager_row(pager.capcode[i],
                                         pager.individual[i] ? "individual" : "shared", &pager));
        if (rows.empty()) rows.push_back(pager_row("", "", &pager));
        put_rows(o, PAGER_TABLE, rows);
        return 0;
    }
    CAPCODE_HOLDER holder;
    if (!who_holds(o.capcode, holder, why)) return register_unread(why);
    // A free capcode is told with the last pager that had it, if one did.
    rows.push_back(pager_row(std::to_string(o.capcode), holder.held ? "individual" : "free",
                             holder.held || holder.had ? &holder.pager : nullptr));
    put_rows(o, PAGER_TABLE, rows);
    return 0;
}

} // namespace cli
