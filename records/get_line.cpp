#include "records/readers.h"

#include <algorithm>
#include <cstring>

namespace {

// Where the first byte 0xFF at or after from is in the reader's block, which
// reads as the end of the file; the block's end when there is none.
std::size_t next_stop(const LINE_READER &reader, std::size_t from) {
    const void *stop = std::memchr(reader.block + from, 0xFF, reader.end - from);
    return stop ? std::size_t(static_cast<const char *>(stop) - reader.block) : reader.end;
}

// The next block of the file's text; false at its end.
bool next_block(LINE_READER &reader) {
    std::size_t size = reader.ended ? 0 : dos_read(*reader.file, reader.block, LINE_BLOCK);
    // The first byte that ends the text (26) or reads as its end (0xFF), in
    // one look at the block.
    std::size_t end = first_end(reinterpret_cast<const unsigned char *>(reader.block), size);
    std::size_t text = end < size && (unsigned char)reader.block[end] == 0xFF
                           ? end + dos_text_length(reader.block + end, size - end)
                           : end;
    reader.ended = reader.ended || text < size;
    reader.at = 0;
    reader.end = text;
    reader.stop = end;
    return text > 0;
}

} // namespace

void restart_lines(LINE_READER &reader, DOS_READ &source) {
    reader.file = &source;
    reader.ended = false;
    reader.at = reader.end = reader.stop = 0;
    plain_lines(reader, nullptr);
}

int8u next_line(LINE_READER &reader, LINE_VIEW &line) {
    std::size_t carried = 0;
    bool carrying = false;
    for (;;) {
        if (reader.at == reader.end && !next_block(reader)) {
            line = {carrying ? reader.carried : reader.block, carried};
            return 255;
        }
        const char *from = reader.block + reader.at;
        // A line feed ends the line, or the block's first byte 0xFF before
        // one.
        const void *feed = std::memchr(from, 10, reader.stop - reader.at);
        std::size_t end =
            feed ? std::size_t(static_cast<const char *>(feed) - reader.block) : reader.stop;
        std::size_t span = end - reader.at;
        if (end < reader.end) {
            if (carrying) {
                carried += dos_text_copy(from, span, reader.carried + carried, LINE_KEPT - carried);
                line = {reader.carried, carried};
            } else {
                line = {from, span};
            }
            reader.at = end + 1;
            if (feed) return 10;
            reader.stop = next_stop(reader, reader.at);
            return 255;
        }
        // The line goes on past the block: what of it is kept goes with it.
        carried += dos_text_copy(from, span, reader.carried + carried, LINE_KEPT - carried);
        carrying = true;
        reader.at = reader.end;
    }
}

void plain_lines(LINE_READER &reader, const unsigned char *plain) {
    reader.plain = plain;
    reader.plain_bits = PLAIN_BITS{};
    if (!plain) return;
    for (int c = 0; c < 256; ++c) {
        const unsigned char bit = (unsigned char)(1u << (c & 7));
        if (plain[c] & PLAIN_FIRST) reader.plain_bits.first[c >> 3] |= bit;
        if (plain[c] & PLAIN_BEFORE) reader.plain_bits.before[c >> 3] |= bit;
        if (plain[c] & PLAIN_AFTER) reader.plain_bits.after[c >> 3] |= bit;
        if (plain[c] & PLAIN_SEPARATOR) reader.plain_bits.separator[c >> 3] |= bit;
    }
}

std::size_t skip_plain_lines(LINE_READER &reader) {
    if (!reader.plain) return 0;
    const unsigned char *plain = reader.plain;
    const unsigned char *block = reinterpret_cast<const unsigned char *>(reader.block);
    auto is_plain = [&](std::size_t at) { return plain_line(plain, block[at], block[at + 1]); };
    std::size_t taken = 0, at = reader.at;
    // Only lines that end before the block's first byte 0xFF: the line it
    // ends, and one that goes on past the block, are next_line's. Most are
    // counted many at once; the block's last bytes one line at a time.
    if (at + 1 < reader.stop && is_plain(at))
        taken = count_plain_feeds(block, at, reader.stop, reader.plain_bits);
    while (at + 1 < reader.stop && is_plain(at)) {
        const void *feed = std::memchr(block + at, 10, reader.stop - at);
        if (!feed) break;
        at = std::size_t(static_cast<const unsigned char *>(feed) - block) + 1;
        ++taken;
    }
    reader.at = at;
    return taken;
}

int8u get_line(LINE_READER &reader, char *line, std::size_t size) {
    LINE_VIEW view;
    int8u ended = next_line(reader, view);
    if (size) {
        std::size_t room = std::min(size - 1, LINE_KEPT);
        line[dos_text_copy(view.text, view.size, line, room)] = 0;
    }
    return ended;
}
