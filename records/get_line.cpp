#include "records/readers.h"

int8u get_line(FILE *handle, char *line, std::size_t size) {
    std::size_t length = 0;
    for (;;) {
        int c = getc_unlocked(handle); // the stream is this thread's alone
        // The end of the file reads as 0xFF, as does a data byte 0xFF.
        int8u byte = c == EOF ? 255 : int8u(c);
        if (byte == 10 || byte == 255) {
            if (size) line[length] = 0;
            return byte;
        }
        // Past the buffer the rest of the line is dropped, not kept for the
        // next call.
        if (length + 1 < size) line[length++] = char(byte);
    }
}
