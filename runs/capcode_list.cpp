/*
 * Checks the text of a customer's pager list against a record, and saves and reloads the rows of a
 * list. The check cuts the text into rows, takes the columns from a header when there is one, and
 * sorts the rows into pagers and faults, so that one bad row does not hide the next. A fault of
 * the whole list goes into its why instead. Saving prints numbered rows between begin and end
 * lines; loading hands each pager line to a store function that fills the caller's vector and
 * stops storing at the first fault.
 */
#include "runs/capcode_list.h"
#include "log/csv.h"
#include "records/names.h"
#include "runs/run_file.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

// Writing and reading both pass this pair, so they agree on where a list is found.
const RECORD_FILES LIST_FILES = {".lst", ".lsb"};

namespace {

// The values serve twice: as indexes into a where array and, for a list without a header, as the
// column positions themselves.
enum COLUMN : int { CAPCODE, NAME, SERIAL, COLUMNS };

// Strips spaces and tabs at both ends. For "  12 " the first kept place is 2 and the last 3, so 3
// - 2 + 1 = 2 characters remain. Text of blanks alone gives "".
std::string trimmed(std::string_view text) {
    std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return "";
    return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// The cast to unsigned char is needed because tolower is undefined for a negative char, which a
// byte above 127 can be.
std::string lower(std::string text) {
    for (char &c : text)
        c = char(std::tolower((unsigned char)c));
    return text;
}

// The length limit also keeps a later atol in range: seven digits fit a long.
bool digits(const std::string &text, std::size_t most) {
    if (text.empty() || text.size() > most) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The columns a header row names; false when it names no capcode column.
bool header_columns(const std::vector<std::string> &fields, int where[COLUMNS]) {
    for (int c = 0; c < COLUMNS; ++c)
        where[c] = -1;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        std::string name = lower(fields[i]);
        int column = name == "capcode"                    ? CAPCODE
                     : name == "name" || name == "holder" ? NAME
                     : name == "serial"                   ? SERIAL
                                                          : -1;
        // The leftmost match wins: with both "name" and "holder" in the header, the one further
        // right is ignored.
        if (column >= 0 && where[column] < 0) where[column] = int(i);
    }
    return where[CAPCODE] >= 0;
}

// Why a row cannot be taken, on its own; empty when it can.
std::string row_fault(const std::string &capcode, const LIST_PAGER &pager, int frame,
                      const PAGER_INFO &record, const bool individual[6]) {
    // This test must stay first: for text that is not a number pager.capcode is -1, and the tests
    // below would report a misleading reason.
    if (!digits(capcode, 7)) return "capcode \"" + capcode + "\" is not a number";
    if (pager.capcode < LIST_LOWEST_CAPCODE || pager.capcode > LAST_CAPCODE)
        return "capcode " + capcode + " is out of range (" + std::to_string(LIST_LOWEST_CAPCODE) +
               " to " + std::to_string(LAST_CAPCODE) + ")";
    // With a shared capcode 1300016 the frame is 1300016 % 8 = 0: 1300024 passes, while 1300017 is
    // in frame 1 and is refused. A negative frame means the record sets none, and the test is
    // skipped.
    if (frame >= 0 && pager.capcode % 8 != frame)
        return "capcode " + capcode + " is in frame " + std::to_string(pager.capcode % 8) +
               ", the record's shared capcodes in frame " + std::to_string(frame) +
               " (a pager's capcodes share one frame)";
    for (int i = 0; i < 6; ++i)
        if (capcode_in_use(record.capcode_info[i]) && !individual[i] &&
            std::atol(record.capcode_info[i].capcode) == pager.capcode)
            return "capcode " + capcode + " is capcode " + std::to_string(i + 1) +
                   " of the record, which every pager shares";
    if (!pager.serial.empty() && !digits(pager.serial, 6))
        return "serial \"" + pager.serial + "\" is not 1 to 6 digits";
    if (std::string why = name_fault(pager.name, HOLDER_LENGTH); !why.empty())
        return "its name: " + why;
    return "";
}

} // namespace

// The first shared capcode in use decides the frame; -1 when the record has none, which leaves the
// rows free to be in any frame.
int shared_frame(const PAGER_INFO &record, const bool individual[6]) {
    for (int i = 0; i < 6; ++i)
        if (capcode_in_use(record.capcode_info[i]) && !individual[i])
            return int(std::atol(record.capcode_info[i].capcode) % 8);
    return -1;
}

CAPCODE_LIST check_customer_list(const std::string &text, const PAGER_INFO &record,
                                 const bool individual[6], const LIST_HOLDER &held) {
    CAPCODE_LIST list;
    int frame = shared_frame(record, individual);
    // Without a header the order is capcode, name, serial. A header replaces all three places,
    // with -1 for a column it does not name.
    int where[COLUMNS] = {CAPCODE, NAME, SERIAL};
    std::set<long> capcodes;
    std::set<std::string> serials;
    int32u line = 1;
    bool first = true;
    std::string::size_type at = 0;
    while (at < text.size()) {
        // One record of the text: its fields, and the lines it spans.
        std::string::size_type end = at;
        bool quoted = false;
        // A line break inside quotes belongs to the field and does not end the row. A doubled
        // quote flips the flag twice and so leaves it as it was.
        while (end < text.size() && (quoted || (text[end] != '\n' && text[end] != '\r'))) {
            if (text[end] == '"') quoted = !quoted;
            ++end;
        }
        std::string row_text = text.substr(at, end - at);
        int32u row_line = line;
        for (char c : row_text)
            if (c == '\n') ++line;
        // A CR LF pair is one line end; taken as two it would count an extra line and put the
        // later line numbers out.
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() &&
            text[end + 1] == '\n')
            ++end;
        if (end < text.size()) ++line;
        // At the end of the text this lands one past its size, which ends the loop.
        at = end + 1;
        std::vector<std::vector<std::string>> rows = csv_rows(row_text);
        if (rows.empty()) continue;
        std::vector<std::string> fields;
        for (const std::string &field : rows[0])
            fields.push_back(trimmed(field));
        if (fields.size() == 1 && fields[0].empty()) continue; // a blank line
        if (first) {
            first = false;
            // The first row that is not blank is a header when its first field is neither empty
            // nor all digits. The limit of 99 lets a number too long for a capcode still count as
            // data, so that it gets a row's fault and not a complaint about the header.
            if (!fields.empty() && !digits(fields[0], 99) && !fields[0].empty()) {
                if (!header_columns(fields, where)) {
                    list.why = "its first line names no capcode column (capcode, and perhaps "
                               "name or holder, serial)";
                    return list;
                }
                continue;
            }
        }
        // A column the header did not name, or a row too short to reach it, reads as an empty
        // field.
        auto field = [&fields](int column) {
            return column >= 0 && std::size_t(column) < fields.size() ? fields[column] : "";
        };
        LIST_PAGER pager;
        pager.line = row_line;
        std::string capcode = field(where[CAPCODE]);
        // The -1 marks a capcode that is not a number and keeps it out of the set of those seen.
        pager.capcode = digits(capcode, 7) ? std::atol(capcode.c_str()) : -1;
        pager.name = field(where[NAME]);
        pager.serial = field(where[SERIAL]);
        std::string why = row_fault(capcode, pager, frame, record, individual);
        if (why.empty() && capcodes.count(pager.capcode))
            why = "capcode " + capcode + " is on an earlier line too";
        if (why.empty() && !pager.serial.empty() && serials.count(pager.serial))
            why = "serial " + pager.serial + " is on an earlier line too";
        // The caller's own check comes last and is asked only about a row with no fault so far;
        // any text it returns becomes the row's fault.
        if (why.empty() && held) why = held(pager);
        // A row refused for another fault still has its capcode: a second
        // row with it is a duplicate all the same.
        if (pager.capcode >= 0) capcodes.insert(pager.capcode);
        if (!pager.serial.empty()) serials.insert(pager.serial);
        if (!why.empty())
            list.faults.push_back({row_line, why});
        else
            list.pagers.push_back(pager);
    }
    if (list.pagers.empty() && list.faults.empty() && list.why.empty())
        list.why = "it holds no pager's row";
    return list;
}

namespace {

enum : int8u { PAGER = 10 };

const TOKEN_ENTRY LIST_TOKENS[] = {
    {"begin", 0, 0},
    {"end", 1, 0},
    {"pager", PAGER, 0},
};

// What store_list reaches through reader->record: the caller's vector, which it does not own, and
// the first fault found.
struct LIST_READING {
    std::vector<LIST_PAGER> *pagers;
    std::string fault;
};

// pager[N]=[capcode][name][serial]: the places in order from 0, each part
// in its brackets, as the program writes them (a name holds none).
void store_list(READER_STATE *reader, int8u) {
    LIST_READING &reading = *static_cast<LIST_READING *>(reader->record);
    if (!reading.fault.empty()) return;
    std::string at = "line " + std::to_string(reader->line_number) + ": ";
    long place;
    // The place must equal the number of pagers stored so far, so a gap, a repeat or a changed
    // order is a fault: after places 0 and 1 only 2 is taken.
    if (!whole_number(reader->token_ptr, 0, 999999999, place) ||
        std::size_t(place) != reading.pagers->size()) {
        reading.fault = at + "place " + std::to_string(reading.pagers->size()) + " was next";
        return;
    }
    // The offset of rest within temp_block is carried over to line, so the parts are taken from
    // line's text. With no rest the empty string fails the first search for a bracket and gives
    // the fault below.
    const char *p = reader->rest ? reader->line + (reader->rest - reader->temp_block) : "";
    std::string parts[3];
    for (std::string &part : parts) {
        p = std::strchr(p, '[');
        const char *end = p ? std::strchr(p, ']') : nullptr;
        if (!end) {
            reading.fault = at + "a pager takes [capcode][name][serial]";
            return;
        }
        part.assign(p + 1, end);
        p = end + 1;
    }
    LIST_PAGER pager;
    pager.line = reader->line_number;
    if (!whole_number(parts[0].c_str(), LIST_LOWEST_CAPCODE, LAST_CAPCODE, pager.capcode)) {
        reading.fault = at + "capcode " + parts[0] + " is out of range";
        return;
    }
    pager.name = parts[1];
    pager.serial = parts[2];
    reading.pagers->push_back(pager);
}

const RECORD_KIND LIST_RECORD = {LIST_TOKENS, sizeof LIST_TOKENS / sizeof LIST_TOKENS[0], "list",
                                 store_list};

// The record must be a vector of LIST_PAGER, as write_list passes it. The index is printed as the
// place, which gives the unbroken order from 0 that store_list demands.
void print_list(const void *record, FILE *handle) {
    const auto &pagers = *static_cast<const std::vector<LIST_PAGER> *>(record);
    std::fprintf(handle, "begin list\n");
    for (std::size_t i = 0; i < pagers.size(); ++i)
        std::fprintf(handle, "\tpager[%zu]=[%07ld][%s][%s]\n", i, pagers[i].capcode,
                     pagers[i].name.c_str(), pagers[i].serial.c_str());
    std::fprintf(handle, "end list;\n");
}

} // namespace

RECORD_SAVE write_list(const std::vector<LIST_PAGER> &pagers, const char *name) {
    return save_record((std::string("data\\") + name).c_str(), print_list, &pagers, nullptr,
                       LIST_FILES);
}

// The vector is emptied first because store_list counts places from its size. After a false return
// it may still hold the rows read before the fault.
bool read_list(std::vector<LIST_PAGER> &pagers, const char *name, std::string &why) {
    pagers.clear();
    LIST_READING reading{&pagers, ""};
    RECORD_READ read =
        read_record((std::string("data\\") + name).c_str(), LIST_RECORD, &reading, LIST_FILES);
    // A file that did not open is told by its system error, with EIO standing in when none was
    // given.
    why = read.file == RECORD_OPENED ? read_fault(read, reading.fault)
                                     : std::strerror(read.error ? read.error : EIO);
    // A list cut off between two rows has no faulty line; the absence of its end is what shows it.
    if (why.empty() && !read.block_end) why = "it ends before the end of its list";
    return why.empty();
}
