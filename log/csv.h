#pragma once
// RFC 4180 CSV as the programming log holds it: lines written from fields,
// and a file read back one record at a time, so that a log of a million
// pagers is never in memory at once.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// The line of the fields, with its CRLF: a field holding a comma, a quote or
// a line end in quotes, its quotes doubled.
std::string csv_line(const std::vector<std::string> &fields);

// One record of a CSV text. A quoted field may hold line ends; a record
// ends at CR LF, CR or LF outside quotes; a text that ends inside quotes
// gives its last field as it stands.
struct CSV_RECORD {
    // Its fields, valid until the next record is read.
    std::vector<std::string_view> fields;
    // Its bytes as they stand, with its line end; a record without a quote
    // in it (quoted false) is its fields and their commas.
    std::string_view line;
    bool quoted = false;
    std::string unquoted; // a quoted record's fields, one after another
};

// A CSV file read in blocks, a record at a time.
struct CSV_READER {
    std::FILE *file = nullptr;
    std::uint64_t left = 0;  // the bytes it may still read
    std::uint64_t taken = 0; // the bytes read so far
    std::vector<char> block; // bytes read: from `at` on not yet taken
    std::size_t at = 0, filled = 0;
    std::size_t quote = 0;    // the block's next quote from `at` on, or filled
    bool quote_known = false; // whether `quote` is still where it was found
    bool ended = false;       // no more bytes to read
    bool failed = false;      // a read failed
    CSV_RECORD record;        // the record last read
};

const std::size_t CSV_BLOCK = 65536;

// Reads FILE from where it stands, at most LIMIT bytes, BLOCK bytes a read
// (a block grows only for a record longer than itself).
void csv_open(CSV_READER &reader, std::FILE *file, std::uint64_t limit = UINT64_MAX,
              std::size_t block = CSV_BLOCK);
// The next record into reader.record; false at the end of the file or when
// it could not be read (reader.failed). Given HELD (text without a quote or
// a line end), it passes over records without a quote whose bytes do not
// hold HELD, unread, as grep would: every record that holds it comes, and
// some that do not.
bool csv_next(CSV_READER &reader, std::string_view held = {});

// The records of a CSV text, each cut into its fields.
std::vector<std::vector<std::string>> csv_rows(const std::string &text);
