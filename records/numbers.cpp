/*
 * Reads numbers from text in two ways: leniently, stopping at the first character that is no
 * digit, or strictly, refusing the whole text.
 */
#include "records/readers.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

int32 read_number(const char *text, int base) {
    if (!text) return 0;
    while (std::isspace((unsigned char)*text))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    // Worked in 32 unsigned bits, so an overlong number wraps as the
    // pager's 32-bit arithmetic did instead of overflowing.
    int32u value = 0;
    // The closing NUL gives -1 as well, which ends the loop; "1F" in base 16 gives 1, then 1 * 16
    // + 15 = 31.
    for (int d; (d = digit_value((unsigned char)*text, base)) >= 0; ++text)
        value = value * int32u(base) + int32u(d);
    return int32(negative ? 0u - value : value);
}

} // namespace

int digit_value(unsigned char c, int base) {
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    // In base 10 'a' has value 10, not below the base, so it ends a decimal number.
    return value < base ? value : -1;
}

int32 get_decimal(const char *token_ptr) {
    return read_number(token_ptr, 10);
}
int32 get_hex(const char *token_ptr) {
    return read_number(token_ptr, 16);
}

bool whole_number(const char *text, long lowest, long highest, long &number) {
    // Nine digits, at most 999999999, fit a 32-bit long, so atol cannot overflow; a refusal leaves
    // number unchanged.
    if (!text || !*text || std::strlen(text) > 9) return false;
    for (const char *p = text; *p; ++p)
        if (*p < '0' || *p > '9') return false;
    long value = std::atol(text);
    if (value < lowest || value > highest) return false;
    number = value;
    return true;
}
