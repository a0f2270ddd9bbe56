#include "records/readers.h"

#include <algorithm>
#include <cstring>

int8u get_line(LINE_READER &reader, char *line, std::size_t size) {
    std::size_t length = 0;
    for (;;) {
        if (reader.at == reader.end) {
            reader.at = 0;
            reader.end = std::fread(reader.block, 1, sizeof reader.block, reader.handle);
        }
        const char *from = reader.block + reader.at;
        std::size_t left = reader.end - reader.at;
        // The end of the file reads as 0xFF, as does a data byte 0xFF.
        const void *feed = std::memchr(from, 10, left);
        std::size_t span = feed ? std::size_t(static_cast<const char *>(feed) - from) : left;
        const void *end = std::memchr(from, 0xFF, span);
        if (end) span = std::size_t(static_cast<const char *>(end) - from);
        // Past the buffer the rest of the line is dropped, not kept for the
        // next call.
        std::size_t room = size > length + 1 ? size - length - 1 : 0;
        std::memcpy(line + length, from, std::min(span, room));
        length += std::min(span, room);
        reader.at += span;
        if (end || feed || left == 0) {
            if (left) ++reader.at;
            if (size) line[length] = 0;
            return end || !feed ? 255 : 10;
        }
    }
}
