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

// A chosen line as CSV: a line without quotes as it stands in the log (its
// fields and commas are what csv_line would write), with CR LF; any other
// written again.
void put_csv_line(const CSV_RECORD &line) {
    if (!line.quoted) {
        std::string_view text = line.line;
        bool crlf = text.ends_with("\r\n");
        if (!crlf) text = text.substr(0, text.find_first_of("\r\n"));
        std::fwrite(text.data(), 1, text.size(), out);
        if (!crlf) std::fputs("\r\n", out);
        return;
    }
    std::fputs(csv_line(std::vector<std::string>(line.fields.begin(), line.fields.end())).c_str(),
               out);
}

// What the bytes of a line that the options choose hold: capcode N's digits
// when N is above 0 (atol reads them after spaces, a sign and zeros). The
// lines without them need not be read.
std::string held_by_chosen(const COMMAND_OPTIONS &o) {
    return o.capcode > 0 ? std::to_string(o.capcode) : "";
}

// The table's column widths, in a pass over the log of their own; then the
// log from its start again, as far as this pass read (not the lines that
// another program appended since), its header line taken.
void measure_table(const COMMAND_OPTIONS &o, CSV_READER &log, std::size_t *width) {
    for (int c = 0; c < LOG_TABLE_COLUMNS; ++c)
        width[c] = std::strlen(LOG_TABLE[c].title);
    std::string held = held_by_chosen(o);
    while (csv_next(log, held))
        if (wanted(o, log.record.fields))
            for (int c = 0; c < LOG_TABLE_COLUMNS; ++c)
                width[c] =
                    std::max(width[c], table_cell(log.record.fields, LOG_TABLE[c].column).size());
    if (log.failed) return;
    if (std::fseek(log.file, 0, SEEK_SET) != 0) {
        log.failed = true;
        return;
    }
    csv_open(log, log.file, log.taken);
    csv_next(log);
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
    // A line at a time, each chosen line printed as it comes, so that a log
    // of any length takes the same memory. Its own header line is not one
    // of its lines.
    CSV_READER log;
    csv_open(log, in);
    csv_next(log);
    bool table = host_is_terminal(out);
    std::size_t width[LOG_TABLE_COLUMNS];
    std::string cells[LOG_TABLE_COLUMNS];
    if (table) measure_table(o, log, width);
    if (!log.failed && table) {
        // On a terminal: a table, every cell from outside escaped.
        for (int c = 0; c < LOG_TABLE_COLUMNS; ++c)
            cells[c] = LOG_TABLE[c].title;
        put_table_line(cells, width);
    } else if (!log.failed) {
        std::vector<std::string> header(LOG_HEADER, LOG_HEADER + LOG_COLUMNS);
        std::fputs(csv_line(header).c_str(), out);
    }
    std::string held = held_by_chosen(o);
    while (csv_next(log, held)) {
        if (!wanted(o, log.record.fields)) continue;
        if (!table) {
            put_csv_line(log.record);
            continue;
        }
        for (int c = 0; c < LOG_TABLE_COLUMNS; ++c)
            cells[c] = table_cell(log.record.fields, LOG_TABLE[c].column);
        put_table_line(cells, width);
    }
    std::fclose(in);
    if (log.failed) {
        fail("cannot read " + file + ": " + std::strerror(EIO));
        return EXIT_CANNOT_READ;
    }
    return 0;
}

} // namespace cli
