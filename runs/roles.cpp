/*
 * Keeps which of a record's six capcodes are individual in data\NAME.rol, and answers that
 * question for a run or a log import. The shared record reader hands keyword lines to store_roles,
 * which parses the list with take_capcode_list; writing prints the same one-key block through
 * capcode_list. kept_roles settles the source: a sound roles file first, then the run file, then
 * capcode 1 alone. record_roles then drops the capcodes that are off in the record.
 */
#include "runs/roles.h"
#include "register/log_import.h"
#include "runs/run_file.h"

#include <cstdio>
#include <cstring>

const RECORD_FILES ROLE_FILES = {".rol", ".rlb"};

namespace {

enum : int8u { INDIVIDUAL = 10 };

const TOKEN_ENTRY TOKENS[] = {
    {"begin", 0, 0},
    {"end", 1, 0},
    {"individual", INDIVIDUAL, 0},
};

// The roles being read, and what was wrong with their line.
struct ROLES_READING {
    // Not owned: the caller's roles, changed only by a line that parses in full.
    ROLES_INFO *roles;
    int32u line = 0;   // the line individual was taken from; 0 while not
    std::string fault; // the first fault of that line
};

void store_roles(READER_STATE *reader, int8u action) {
    if (action != INDIVIDUAL) return;
    ROLES_READING &reading = *static_cast<ROLES_READING *>(reader->record);
    // The first individual line stands: a second one changes no role, and its fault is noted only
    // when the first line had none.
    if (reading.line) {
        if (reading.fault.empty())
            reading.fault =
                "individual is there twice (first on line " + std::to_string(reading.line) + ")";
        return;
    }
    // Set before the list is parsed, so that a faulty line still counts as found and read_roles
    // reports its fault, not a missing key.
    reading.line = reader->line_number;
    // The list comes cut at its commas: put back together, it is read whole.
    std::string list;
    for (const char *t = reader->token_ptr; t; t = next_token(reader, KEYWORD_SEPARATORS))
        list += (list.empty() ? "" : ",") + std::string(t);
    bool individual[6] = {};
    if (!take_capcode_list(list.c_str(), individual)) {
        reading.fault = "line " + std::to_string(reader->line_number) +
                        ": individual takes capcodes 1 to 6 apart by commas, or none";
        return;
    }
    std::memcpy(reading.roles->individual, individual, sizeof individual);
}

const RECORD_KIND ROLES_RECORD = {TOKENS, sizeof TOKENS / sizeof TOKENS[0], "roles", store_roles};

void print_roles(const void *record, FILE *handle) {
    const ROLES_INFO &roles = *static_cast<const ROLES_INFO *>(record);
    std::fprintf(handle, "begin roles\n");
    std::fprintf(handle, "\tindividual=%s\n", capcode_list(roles.individual).c_str());
    std::fprintf(handle, "end roles;\n");
}

std::string roles_path(const char *name) {
    return std::string("data\\") + name;
}

} // namespace

// Index 0 prints as 1: flags 0 and 2 set give "1,3". With no flag set it gives "none", since
// take_capcode_list refuses an empty text.
std::string capcode_list(const bool capcodes[6]) {
    std::string list;
    for (int i = 0; i < 6; ++i)
        if (capcodes[i]) list += (list.empty() ? "" : ",") + std::to_string(i + 1);
    return list.empty() ? "none" : list;
}

// Reads what capcode_list writes, in any order of digits. All or nothing: on false, capcodes is
// left as it was.
bool take_capcode_list(const char *text, bool capcodes[6]) {
    if (!text) return false;
    bool taken[6] = {};
    std::string list = text;
    if (list != "none") {
        // The loop steps over commas in pairs and would let "1," through, so a trailing comma is
        // refused here.
        if (list.empty() || list.back() == ',') return false;
        for (std::size_t at = 0; at < list.size(); at += 2) {
            char c = list[at];
            // The range is tested first because c - '1' then indexes taken; a digit given twice is
            // refused.
            if (c < '1' || c > '6' || taken[c - '1']) return false;
            if (at + 1 < list.size() && list[at + 1] != ',') return false;
            taken[c - '1'] = true;
        }
    }
    std::memcpy(capcodes, taken, sizeof taken);
    return true;
}

RECORD_READ read_roles(ROLES_INFO &roles, const char *name, std::string *why) {
    roles = ROLES_INFO{};
    ROLES_READING reading{&roles, 0, ""};
    RECORD_READ read = read_record(roles_path(name).c_str(), ROLES_RECORD, &reading, ROLE_FILES);
    if (why) {
        *why = read_fault(read, reading.fault);
        // Without the key every role stays false, which would otherwise look the same as a written
        // "none".
        if (why->empty() && read.file == RECORD_OPENED && !reading.line)
            *why = "it holds no individual key";
    }
    return read;
}

RECORD_SAVE write_roles(const ROLES_INFO &roles, const char *name) {
    return save_record(roles_path(name).c_str(), print_roles, &roles, nullptr, ROLE_FILES);
}

namespace {

// The roles as data/NAME.rol or the run of NAME keep them, before the
// record's capcodes that are off are left out.
RECORD_ROLES kept_roles(const char *name) {
    RECORD_ROLES roles;
    ROLES_INFO kept;
    std::string why;
    RECORD_READ read = read_roles(kept, name, &why);
    if (read.file != RECORD_MISSING && why.empty()) {
        roles.from = ROLES_FROM_FILE;
        std::memcpy(roles.individual, kept.individual, sizeof roles.individual);
    } else {
        roles.fault = why;
        RUN_INFO run;
        if (read_run(run, name).file == RECORD_OPENED) {
            roles.from = ROLES_FROM_RUN;
            for (int i = 0; i < 6; ++i)
                roles.individual[i] = run.advance[i] != 0;
        } else {
            roles.from = ROLES_FROM_DEFAULT;
            roles.individual[0] = true;
        }
    }
    return roles;
}

// An old log taken into the register gives its pagers the roles their
// records have today; the log's lines tell which capcodes were in use.
bool imported_roles(const std::string &record, bool individual[6]) {
    RECORD_ROLES roles = kept_roles(record.c_str());
    std::memcpy(individual, roles.individual, sizeof roles.individual);
    return true;
}
const bool import_roles_set = (import_roles = imported_roles, true);

} // namespace

// The result may have no individual capcode left: kept "1,3" with capcode 3 off gives 1 alone,
// kept "3" gives none. The source and fault stay as kept_roles set them.
RECORD_ROLES record_roles(const char *name, const PAGER_INFO &record) {
    RECORD_ROLES roles = kept_roles(name);
    for (int i = 0; i < 6; ++i)
        roles.individual[i] = roles.individual[i] && capcode_in_use(record.capcode_info[i]);
    return roles;
}
