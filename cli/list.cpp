// norvak list [PATTERN]: the records below data/, each with its capcode 1
// and that capcode's frame, its baud rate, where its run stands and when it
// was last saved; a table on a terminal that fits 80 columns, CSV to a file
// or a pipe.
#include "base/host.h"
#include "cli/command_parts.h"
#include "cli/commands.h"
#include "files/dosfile.h"
#include "pager/edit.h"
#include "runs/production_run.h"
#include "runs/run_file.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

namespace cli {

namespace {

// Whether text matches a shell wildcard pattern in any letter case: * any
// run of characters, ? any one, [abc] or [a-z] one of a set ([!a] none of
// it).
bool matches(const char *pattern, const char *text) {
    auto lower = [](char c) { return char(std::tolower((unsigned char)c)); };
    for (; *pattern; ++pattern, ++text) {
        if (*pattern == '*') {
            while (pattern[1] == '*')
                ++pattern;
            for (const char *rest = text;; ++rest) {
                if (matches(pattern + 1, rest)) return true;
                if (!*rest) return false;
            }
        }
        if (!*text) return false;
        if (*pattern == '?') continue;
        if (*pattern == '[') {
            const char *p = pattern + 1;
            bool negated = *p == '!' || *p == '^';
            if (negated) ++p;
            bool found = false;
            const char *start = p;
            for (; *p && (*p != ']' || p == start); ++p) {
                if (p[1] == '-' && p[2] && p[2] != ']') {
                    found = found || (lower(*text) >= lower(*p) && lower(*text) <= lower(p[2]));
                    p += 2;
                } else {
                    found = found || lower(*text) == lower(*p);
                }
            }
            if (*p == ']') {
                if (found == negated) return false;
                pattern = p;
                continue;
            }
            // A '[' that opens no set is itself.
        }
        if (lower(*pattern) != lower(*text)) return false;
    }
    return !*text;
}

// Where a record's run stands: none, the next place (counted from 1) out of
// its count, finished, or a run file that no run goes on from.
std::string run_cell(const char *name) {
    RUN_INFO run;
    RUN_CHECK check;
    RECORD_READ read = read_run(run, name, &check);
    if (read.file == RECORD_MISSING) return "";
    if (read.file == RECORD_UNREADABLE || !check.why.empty()) return "damaged";
    // A resume gives up a pager of unknown outcome and goes on after it.
    int32 next = run.taken >= 0 ? run.taken + 1 : run.next;
    if (run.count > 0 && next >= run.count) return "finished " + std::to_string(run.count);
    return "next " + std::to_string(next + 1) +
           (run.count > 0 ? " of " + std::to_string(run.count) : "");
}

// Every column in the 80 columns, a long name or run cut to fit.
const std::vector<TABLE_COLUMN> TABLE{
    {"Name", true, true},
    {"Capcode 1"},
    {"Frame"},
    {"Baud"},
    {"Run", true, true},
    {"Saved", true, false, TIME_MINUTE},
};
const std::vector<std::string> HEADER{"name", "capcode_1", "frame", "baud_rate", "run", "saved"};
const int SAVED = 5;

} // namespace

int run_list(const COMMAND_OPTIONS &o) {
    std::string pattern = o.operand ? shown_path(o.operand) : "*";
    std::vector<std::vector<std::string>> rows;
    for (const std::string &name : records_in_data()) {
        std::string listed = shown_path(name);
        if (!matches(pattern.c_str(), listed.c_str())) continue;
        PAGER_INFO record;
        RECORD_READ read = read_pager_record(record, name.c_str());
        std::vector<std::string> row{listed, "", "", "", run_cell(name.c_str()), ""};
        if (read.file == RECORD_UNREADABLE) {
            fail("cannot read " + record_file(name.c_str()) + ": " + reason(read.error));
        } else if (read.keys > 0) {
            const CAPCODE_INFO &first = record.capcode_info[0];
            if (first.capcode[0]) {
                row[1] = shown(first.capcode, true) + (capcode_in_use(first) ? "" : " (off)");
                row[2] = std::to_string(std::atol(first.capcode) % 8);
            }
            row[3] = shown(record.baud_rate, true);
        }
        long long saved = dos_modified(("data\\" + name + ".dat").c_str());
        if (saved >= 0) row[SAVED] = host_iso_time_of(saved);
        rows.push_back(row);
    }
    put_rows(o, TABLE, rows, HEADER);
    return 0;
}

} // namespace cli
