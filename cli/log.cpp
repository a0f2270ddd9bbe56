// norvak log: the programming log's lines that the options choose, as CSV
// to a file or a pipe and as a table on a terminal.
#include "base/host.h"
#include "cli/command_parts.h"
#include "cli/commands.h"
#include "files/dosfile.h"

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
bool wanted(const COMMAND_OPTIONS &o, const std::vector<std::string> &f) {
    if (f.size() < std::size_t(LOG_COLUMNS)) return false;
    if (o.capcode >= 0) {
        bool found = false;
        for (int i = 0; i < 6; ++i)
            if (!f[LOG_CAPCODE_1 + i].empty() &&
                std::atol(f[LOG_CAPCODE_1 + i].c_str()) == o.capcode)
                found = true;
        if (!found) return false;
    }
    if (!o.record.empty()) {
        const std::string &name = f[LOG_RECORD];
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

std::string table_cell(const std::vector<std::string> &f, int column) {
    if (column >= 0) return escaped(f[std::size_t(column)], false);
    std::string capcodes;
    for (int i = 0; i < 6; ++i)
        if (!f[LOG_CAPCODE_1 + i].empty())
            capcodes += (capcodes.empty() ? "" : " ") + escaped(f[LOG_CAPCODE_1 + i], false);
    return capcodes;
}

} // namespace

int run_log(const COMMAND_OPTIONS &o) {
    std::string file = shown_path(LOG_FILE);
    FILE *in = dos_fopen(LOG_FILE, "rb");
    if (!in) {
        int error = errno;
        fail(error == ENOENT
                 ? "no programming log " + file + ": no pager has been read or programmed"
                 : "cannot read " + file + ": " + reason(error));
        return error == ENOENT ? EXIT_MISSING : EXIT_CANNOT_READ;
    }
    std::string text;
    char block[65536];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, in)) > 0)
        text.append(block, n);
    bool failed = std::ferror(in);
    std::fclose(in);
    if (failed) {
        fail("cannot read " + file + ": " + std::strerror(EIO));
        return EXIT_CANNOT_READ;
    }
    std::vector<std::vector<std::string>> rows = csv_rows(text);
    std::vector<const std::vector<std::string> *> shown_rows;
    for (std::size_t r = 1; r < rows.size(); ++r)
        if (wanted(o, rows[r])) shown_rows.push_back(&rows[r]);
    if (!host_is_terminal(out)) {
        std::vector<std::string> header(LOG_HEADER, LOG_HEADER + LOG_COLUMNS);
        std::fputs(csv_line(header).c_str(), out);
        for (const std::vector<std::string> *row : shown_rows)
            std::fputs(csv_line(*row).c_str(), out);
        return 0;
    }
    // On a terminal: a table, every cell from outside escaped.
    std::vector<std::vector<std::string>> cells(shown_rows.size() + 1);
    std::size_t width[LOG_TABLE_COLUMNS];
    for (int c = 0; c < LOG_TABLE_COLUMNS; ++c) {
        cells[0].push_back(LOG_TABLE[c].title);
        width[c] = cells[0].back().size();
        for (std::size_t r = 0; r < shown_rows.size(); ++r) {
            cells[r + 1].push_back(table_cell(*shown_rows[r], LOG_TABLE[c].column));
            width[c] = std::max(width[c], cells[r + 1].back().size());
        }
    }
    for (const std::vector<std::string> &line : cells) {
        std::string row;
        for (int c = 0; c < LOG_TABLE_COLUMNS; ++c) {
            std::string cell = line[std::size_t(c)];
            if (c + 1 < LOG_TABLE_COLUMNS) cell.resize(width[c] + 2, ' ');
            row += cell;
        }
        while (!row.empty() && row.back() == ' ')
            row.pop_back();
        std::fputs((row + "\n").c_str(), out);
    }
    return 0;
}

} // namespace cli
