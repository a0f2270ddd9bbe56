#include "records/readers.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {

// The line feeds among 64 bytes in a shuffled order: bit j of byte k of
// the 16 says whether byte 16 * j + k is one. Written so that the compiler
// compares the bytes a vector at a time.
void feeds_of(const char *bytes, std::uint64_t &low, std::uint64_t &high) {
    unsigned char hits[16];
    for (int k = 0; k < 16; ++k)
        hits[k] = (bytes[k] == 10 ? 1 : 0) | (bytes[16 + k] == 10 ? 2 : 0) |
                  (bytes[32 + k] == 10 ? 4 : 0) | (bytes[48 + k] == 10 ? 8 : 0);
    std::memcpy(&low, hits, 8);
    std::memcpy(&high, hits + 8, 8);
}

// Bit 0 of each of the 8 bytes of a word, as 8 bits in their order.
std::uint64_t low_bits(std::uint64_t word) {
    return ((word & 0x0101010101010101u) * 0x0102040810204080u) >> 56;
}

// The line feeds among 64 bytes, bit n for byte n.
std::uint64_t feed_mask(const char *bytes) {
    std::uint64_t low, high, mask = 0;
    feeds_of(bytes, low, high);
    for (int j = 0; j < 4; ++j)
        mask |= (low_bits(low >> j) | low_bits(high >> j) << 8) << (16 * j);
    return mask;
}

// Marks the 64-byte pieces of the block's text that hold a line feed. A
// damaged record has a line each few hundred bytes: most pieces hold none,
// and only the ones that do are looked at again byte by byte.
void mark_feeds(LINE_READER &reader) {
    std::size_t pieces = (reader.end + 63) / 64;
    // The last piece's bytes past the text read as no line feed.
    std::memset(reader.block + reader.end, 0, pieces * 64 - reader.end);
    std::uint64_t word = 0;
    for (std::size_t p = 0; p < pieces; ++p) {
        std::uint64_t low, high;
        feeds_of(reader.block + 64 * p, low, high);
        word |= std::uint64_t((low | high) != 0) << (p % 64);
        if (p % 64 == 63 || p + 1 == pieces) {
            reader.feeds[p / 64] = word;
            word = 0;
        }
    }
}

// Where the first line feed at or after from and before to is in the
// reader's block; to when there is none.
std::size_t next_feed(const LINE_READER &reader, std::size_t from, std::size_t to) {
    if (from >= to) return to;
    std::size_t piece = from / 64;
    std::size_t last = (to - 1) / 64;
    std::uint64_t marks = reader.feeds[piece / 64] & (~std::uint64_t(0) << (piece % 64));
    for (;;) {
        while (!marks) {
            piece = (piece / 64 + 1) * 64;
            if (piece > last) return to;
            marks = reader.feeds[piece / 64];
        }
        piece = piece / 64 * 64 + std::size_t(std::countr_zero(marks));
        if (piece > last) return to;
        std::uint64_t mask = feed_mask(reader.block + 64 * piece);
        if (from > 64 * piece) mask &= ~std::uint64_t(0) << (from - 64 * piece);
        if (mask) return std::min(to, 64 * piece + std::size_t(std::countr_zero(mask)));
        marks &= marks - 1;
    }
}

// Where the first byte 0xFF at or after from is in the reader's block, which
// reads as the end of the file; the block's end when there is none.
std::size_t next_stop(const LINE_READER &reader, std::size_t from) {
    const void *stop = std::memchr(reader.block + from, 0xFF, reader.end - from);
    return stop ? std::size_t(static_cast<const char *>(stop) - reader.block) : reader.end;
}

// The next block of the file's text; false at its end.
bool next_block(LINE_READER &reader) {
    std::size_t size = reader.ended ? 0 : dos_read(*reader.file, reader.block, LINE_BLOCK);
    std::size_t text = dos_text_length(reader.block, size);
    reader.ended = reader.ended || text < size;
    reader.at = 0;
    reader.end = text;
    reader.stop = next_stop(reader, 0);
    mark_feeds(reader);
    return text > 0;
}

} // namespace

void restart_lines(LINE_READER &reader, DOS_READ &source) {
    reader.file = &source;
    reader.ended = false;
    reader.at = reader.end = reader.stop = 0;
    reader.plain = nullptr;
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
        std::size_t end = next_feed(reader, reader.at, reader.stop);
        bool feed = end < reader.stop;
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

std::size_t skip_plain_lines(LINE_READER &reader) {
    if (!reader.plain) return 0;
    const unsigned char *plain = reader.plain;
    const unsigned char *block = reinterpret_cast<const unsigned char *>(reader.block);
    std::size_t taken = 0, at = reader.at;
    // Only lines that end before the block's first byte 0xFF: the line it
    // ends, and one that goes on past the block, are next_line's.
    while (at + 1 < reader.stop) {
        unsigned char first = plain[block[at]];
        if (!(first & PLAIN_FIRST) &&
            !((first & PLAIN_BEFORE) && (plain[block[at + 1]] & PLAIN_AFTER)))
            break;
        std::size_t feed = next_feed(reader, at, reader.stop);
        if (feed == reader.stop) break;
        at = feed + 1;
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
