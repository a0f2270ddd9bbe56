#pragma once
// Texts in fields of fixed width: every record field, window line and image
// text is a NUL-terminated text in a byte array whose width counts the NUL.
#include <cstddef>

// How the bytes after the copied text are left.
enum FIXED_END : unsigned char {
    FIXED_TERMINATE, // one NUL; the bytes behind it keep what they held
    FIXED_NUL_FILL,  // every byte to the field's end NUL, as a stored record field
};

// Copies text into a field of width bytes: cut to width - 1 characters,
// padded with spaces to pad characters (still within width - 1), then
// ended as asked. The text may overlap the field.
void copy_fixed(char *field, std::size_t width, const char *text, std::size_t pad = 0,
                FIXED_END end = FIXED_TERMINATE);
