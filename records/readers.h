#pragma once
// The line and number readers that every parser in the program uses: record
// files, help pages and the numeric field editors.
#include "base/types.h"
#include "files/dosfile.h"

#include <cstddef>
#include <cstdint>

// A DOS text file read for get_line a block at a time, so that the ends of
// lines are looked for over whole blocks. It reads ahead of the lines taken.
const std::size_t LINE_BLOCK = 131072;
const std::size_t LINE_KEPT = 255; // the most of a line that is kept

// What makes a line plain, for skip_plain_lines: its first byte is
// PLAIN_FIRST, or PLAIN_BEFORE and its second byte PLAIN_AFTER, or
// PLAIN_SEPARATOR and its second byte PLAIN_FIRST.
const unsigned char PLAIN_FIRST = 1, PLAIN_BEFORE = 2, PLAIN_AFTER = 4, PLAIN_SEPARATOR = 8;
// Whether the line that begins with the bytes first and second is plain by
// plain (PLAIN_... of each byte).
inline bool plain_line(const unsigned char *plain, unsigned char first, unsigned char second) {
    const unsigned char one = plain[first], two = plain[second];
    return (one & PLAIN_FIRST) || ((one & PLAIN_BEFORE) && (two & PLAIN_AFTER)) ||
           ((one & PLAIN_SEPARATOR) && (two & PLAIN_FIRST));
}
// The same as four sets of 256 bits, bit c of a set for byte c: the form in
// which many lines are looked at together.
struct PLAIN_BITS {
    alignas(16) unsigned char first[32] = {}, before[32] = {}, after[32] = {}, separator[32] = {};
};

struct LINE_READER {
    explicit LINE_READER(DOS_READ &source) : file(&source) {}
    DOS_READ *file;
    bool ended = false;          // the text ended within the block read last
    std::size_t at = 0, end = 0; // the block's bytes not taken yet
    std::size_t stop = 0;        // the first byte 0xFF at or after at, or end
    // With plain (PLAIN_... of each byte, set with plain_lines), lines can
    // be taken by skip_plain_lines.
    const unsigned char *plain = nullptr;
    PLAIN_BITS plain_bits;
    char block[LINE_BLOCK];
    // The start of a line that goes on past the block, its carriage returns
    // dropped.
    char carried[LINE_KEPT];
};

// The reader, with its block as it is, set to read source from its start.
void restart_lines(LINE_READER &reader, DOS_READ &source);

// The next line of the file: its bytes up to its end, where carriage returns
// are still to be dropped (dos_text_copy). A line that goes on past the
// reader's block comes without them, at most LINE_KEPT of its first bytes.
// The view holds until the next line is taken. Returns 10 when a line feed
// ended the line, 255 when the end of the file (or a byte 0xFF) did.
struct LINE_VIEW {
    const char *text = nullptr;
    std::size_t size = 0;
};
int8u next_line(LINE_READER &reader, LINE_VIEW &line);

// Lets skip_plain_lines take the lines that plain (PLAIN_... of each of the
// 256 bytes) tells are plain; the table must outlive the reader's use of it.
// nullptr: none.
void plain_lines(LINE_READER &reader, const unsigned char *plain);

// Takes the whole lines that follow in the reader's block while each is
// plain, by its first two bytes looked up in the reader's plain, and tells
// how many it took; the next line, one that is not, one that goes on past
// the block or one that a byte 0xFF ends, is next_line's. None without
// plain.
std::size_t skip_plain_lines(LINE_READER &reader);

// The line feeds that end plain lines in block from at on, counted a vector
// of bytes at a time with the widest vectors the processor has, while a
// whole vector fits before stop - 1 (the rest is the caller's): the line at
// at is plain. Counts up to and with the first feed that begins a line that
// is not; at then tells where that line begins, or else where the last line
// counted does. The bytes up to stop may be read.
std::size_t count_plain_feeds(const unsigned char *block, std::size_t &at, std::size_t stop,
                              const PLAIN_BITS &bits);
// Where the first byte 26 or 0xFF of size bytes is, found a vector at a
// time; size when there is none.
std::size_t first_end(const unsigned char *bytes, std::size_t size);

// The vector units count_plain_feeds and first_end are compiled for on this
// kind of processor, widest first, the last one what every processor of the
// kind has; they work with the first that this processor has.
struct LINE_SCAN_UNIT {
    const char *name;
    std::size_t (*count_plain_feeds)(const unsigned char *block, std::size_t &at, std::size_t stop,
                                     const PLAIN_BITS &bits);
    std::size_t (*first_end)(const unsigned char *bytes, std::size_t size);
    bool (*present)();
};
std::size_t line_scan_units(const LINE_SCAN_UNIT **units);

// Reads one line into line (at most size - 1 characters, at most LINE_KEPT,
// and a NUL); the rest of a longer line is dropped. Returns as next_line.
int8u get_line(LINE_READER &reader, char *line, std::size_t size);

// The decimal or hexadecimal number at the start of a text: white space, an
// optional sign, then digits. None or no digits give 0.
int32 get_decimal(const char *token_ptr);
int32 get_hex(const char *token_ptr);

// A number of up to 9 decimal digits that is the whole text, nothing
// before or after them, from lowest to highest: what a value typed or
// written by the program itself must be where no other reading will do.
bool whole_number(const char *text, long lowest, long highest, long &number);

// Value of a character as a digit of base 10 or 16 (either case), or -1.
int digit_value(unsigned char c, int base);
