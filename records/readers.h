#pragma once
// The line and number readers that every parser in the program uses: record
// files, help pages and the numeric field editors.
#include "base/types.h"

#include <cstddef>
#include <cstdio>

// A stream read for get_line a block at a time, so that the ends of lines
// are looked for over whole blocks. It reads ahead of the lines taken.
struct LINE_READER {
    explicit LINE_READER(FILE *stream) : handle(stream) {}
    FILE *handle;
    std::size_t at = 0, end = 0; // the block's bytes not taken yet
    char block[16384];
};

// Reads one line into line (at most size - 1 characters and a NUL); the rest
// of a longer line is dropped. Returns 10 when a line feed ended the line,
// 255 when the end of the file (or a byte 0xFF) did.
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
