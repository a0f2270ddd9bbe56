/*
 * Measures the text before moving it, so an overlapping source is read whole, then pads and ends
 * the field.
 */
#include "records/fixed_text.h"

#include <cstring>

void copy_fixed(char *field, std::size_t width, const char *text, std::size_t pad, FIXED_END end) {
    if (width == 0) return;
    std::size_t length = 0;
    // With width 4, "ABCDE" stops at length 3, leaving the last byte for the NUL.
    while (length + 1 < width && text[length])
        ++length;
    std::memmove(field, text, length);
    while (length < pad && length + 1 < width)
        field[length++] = ' ';
    if (end == FIXED_NUL_FILL)
        std::memset(field + length, 0, width - length);
    else
        field[length] = 0;
}
