#include "records/names.h"

#include <cstring>

const RECORD_FILES NAME_FILES = {".nam", ".nmb"};

namespace {

enum : int8u { CUSTOMER = 10, CAPCODE = 11 };

const TOKEN_ENTRY TOKENS[] = {
    {"begin", 0, 0},
    {"end", 1, 0},
    {"customer", CUSTOMER, 0},
    {"capcode", CAPCODE, 0},
};

// The names being read, and the first fault of their lines.
struct NAMES_READING {
    RECORD_NAMES *names;
    int32u customer_line = 0;    // the line the customer was taken from; 0 while not
    int32u capcode_line[6] = {}; // the same for each capcode's name
    std::string fault;
};

// A name is written in brackets, as a record's messages are, so that it
// keeps its spaces, commas, '#' and ';'. The reader's tokens cut it at
// those, so it is taken whole from the line as read: from `at` (the
// line's tokens from there on are its own) past the '=' and '[' to the
// closing bracket.
std::string bracketed(const READER_STATE *reader, const char *at) {
    const char *p = reader->line + (at - reader->temp_block);
    p += std::strspn(p, "=[\t ");
    std::string text(p, std::strcspn(p, "]"));
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r'))
        text.pop_back();
    return text;
}

void twice(NAMES_READING &reading, const char *what, int32u first) {
    if (reading.fault.empty())
        reading.fault =
            std::string(what) + " is there twice (first on line " + std::to_string(first) + ")";
}

void store_names(READER_STATE *reader, int8u action) {
    NAMES_READING &reading = *static_cast<NAMES_READING *>(reader->record);
    if (action == CUSTOMER) {
        if (reading.customer_line) return twice(reading, "customer", reading.customer_line);
        reading.customer_line = reader->line_number;
        // From right after the keyword: a customer may begin with '#'.
        const char *keyword =
            reader->temp_block + std::strspn(reader->temp_block, KEYWORD_SEPARATORS);
        reading.names->customer = bracketed(reader, keyword + std::strlen(keyword));
        return;
    }
    // capcode[0] is capcode 1, as in the record file.
    int32 index = get_decimal(reader->token_ptr);
    if (index < 0 || index >= 6 || !reader->rest) {
        refuse_line(reader);
        return;
    }
    std::string what = "capcode[" + std::to_string(index) + "]";
    if (reading.capcode_line[index])
        return twice(reading, what.c_str(), reading.capcode_line[index]);
    reading.capcode_line[index] = reader->line_number;
    reading.names->capcode[index] = bracketed(reader, reader->rest);
}

const RECORD_KIND NAMES_RECORD = {TOKENS, sizeof TOKENS / sizeof TOKENS[0], "names", store_names};

void print_names(const void *record, FILE *handle) {
    const RECORD_NAMES &names = *static_cast<const RECORD_NAMES *>(record);
    std::fprintf(handle, "begin names\n");
    if (!names.customer.empty()) std::fprintf(handle, "\tcustomer=[%s]\n", names.customer.c_str());
    for (int i = 0; i < 6; ++i)
        if (!names.capcode[i].empty())
            std::fprintf(handle, "\tcapcode[%d]=[%s]\n", i, names.capcode[i].c_str());
    std::fprintf(handle, "end names;\n");
}

std::string names_path(const char *name) {
    return std::string("data\\") + name;
}

} // namespace

std::string name_fault(const std::string &text, std::size_t longest) {
    if (text.size() > longest)
        return "it is " + std::to_string(text.size()) + " bytes long, and a name is " +
               std::to_string(longest) + " at most, to fit its label line";
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F)
            return "it holds a control byte, which no label or list may print";
        if (c == '[' || c == ']') return "it holds a bracket, which the names file keeps it in";
        if (c == 0xFF) return "it holds byte 0xFF, which ends the names file where it stands";
    }
    return "";
}

RECORD_READ read_names(RECORD_NAMES &names, const char *name, std::string *why) {
    names = RECORD_NAMES{};
    NAMES_READING reading{&names, 0, {}, ""};
    RECORD_READ read = read_record(names_path(name).c_str(), NAMES_RECORD, &reading, NAME_FILES);
    if (why) *why = read_fault(read, reading.fault);
    return read;
}

RECORD_SAVE write_names(const RECORD_NAMES &names, const char *name, const RECORD_STAMP *expected) {
    return save_record(names_path(name).c_str(), print_names, &names, expected, NAME_FILES);
}

RECORD_NAMES record_names(const char *name) {
    RECORD_NAMES names;
    // The lines that were taken stand: a name the file could not give is
    // only not printed.
    if (read_names(names, name).file == RECORD_UNREADABLE) names = RECORD_NAMES{};
    return names;
}
