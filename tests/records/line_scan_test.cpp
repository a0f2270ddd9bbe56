// The vector units that look through a damaged record's lines, each against
// the same work done a byte at a time: every unit compiled for this kind of
// processor that this one has, the baseline among them.
#include "records/readers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

bool plain_at(const unsigned char *block, std::size_t at, const unsigned char *plain) {
    return plain_line(plain, block[at], block[at + 1]);
}

// The lines taken a byte at a time, as a block is read without vectors.
std::size_t plain_by_bytes(const unsigned char *block, std::size_t &at, std::size_t stop,
                           const unsigned char *plain) {
    std::size_t taken = 0;
    while (at + 1 < stop && plain_at(block, at, plain)) {
        const void *feed = std::memchr(block + at, 10, stop - at);
        if (!feed) break;
        at = std::size_t(static_cast<const unsigned char *>(feed) - block) + 1;
        ++taken;
    }
    return taken;
}

std::vector<const LINE_SCAN_UNIT *> units_here() {
    const LINE_SCAN_UNIT *units;
    std::size_t count = line_scan_units(&units);
    std::vector<const LINE_SCAN_UNIT *> here;
    for (std::size_t i = 0; i < count; ++i)
        if (units[i].present()) here.push_back(&units[i]);
    return here;
}

TEST(LineScan, TheBaselineIsAmongTheUnitsThisProcessorHas) {
    std::vector<const LINE_SCAN_UNIT *> here = units_here();
    ASSERT_FALSE(here.empty());
    EXPECT_STREQ(here.back()->name, "baseline");
    std::string names;
    for (const LINE_SCAN_UNIT *unit : here)
        names += std::string(" ") + unit->name;
    RecordProperty("units", names);
}

// Blocks of bytes from a small alphabet, so that line feeds, plain and
// other first bytes and their second bytes meet in every way, lines of
// every length around the vectors' widths, with tables of every kind; each
// unit's count, finished a byte at a time as the reader does, gives what
// the bytes alone give.
TEST(LineScan, EachUnitCountsThePlainLinesAsTheBytesDo) {
    std::mt19937 random(30);
    const unsigned char alphabet[] = {10, 10, 'a', 'b', 'k', ' ', 0, 13, 0x80, 0x9A, 0xF7, 0xFE};
    DOS_READ none;
    auto reader = std::make_unique<LINE_READER>(none); // its tables, as a record's read sets them
    for (const LINE_SCAN_UNIT *unit : units_here()) {
        SCOPED_TRACE(unit->name);
        for (int round = 0; round < 3000; ++round) {
            unsigned char plain[256];
            for (unsigned char &p : plain)
                p = (unsigned char)(random() % 16);
            if (round % 3 == 0) plain['a'] = PLAIN_FIRST; // mostly plain lines
            plain_lines(*reader, plain);
            const PLAIN_BITS &bits = reader->plain_bits;
            std::size_t size = round < 2980 ? random() % 700 : LINE_BLOCK;
            std::size_t feeds_in = 1 + random() % 300; // one feed in about this many
            std::vector<unsigned char> block(size + 2);
            for (unsigned char &b : block)
                b = random() % feeds_in == 0 ? 10 : alphabet[2 + random() % (sizeof alphabet - 2)];
            std::size_t from = size ? random() % size : 0;
            std::size_t expected_at = from;
            std::size_t expected = plain_by_bytes(block.data(), expected_at, size, plain);
            std::size_t at = from, taken = 0;
            if (from + 1 < size && plain_at(block.data(), from, plain))
                taken = unit->count_plain_feeds(block.data(), at, size, bits);
            ASSERT_GE(at, from);
            taken += plain_by_bytes(block.data(), at, size, plain);
            ASSERT_EQ(taken, expected) << "round " << round << ", from " << from;
            ASSERT_EQ(at, expected_at) << "round " << round << ", from " << from;
        }
    }
}

// The first byte 26 or 0xFF, at every place around the vectors' widths,
// and none.
TEST(LineScan, EachUnitFindsTheFirstEndOfText) {
    std::mt19937 random(26);
    for (const LINE_SCAN_UNIT *unit : units_here()) {
        SCOPED_TRACE(unit->name);
        for (int round = 0; round < 3000; ++round) {
            std::size_t size = random() % 1100;
            std::vector<unsigned char> bytes(size + 1);
            for (unsigned char &b : bytes) {
                b = (unsigned char)(random() % 256);
                if (b == 26 || b == 0xFF) b = 25;
            }
            std::size_t expected = size;
            if (size && round % 4) {
                expected = random() % size;
                bytes[expected] = round % 2 ? 26 : 0xFF;
                if (expected + 1 < size)
                    bytes[expected + 1 + random() % (size - expected - 1)] = 26;
            }
            bytes[size] = 26; // past the end: not looked at
            ASSERT_EQ(unit->first_end(bytes.data(), size), expected) << "round " << round;
        }
    }
}

} // namespace
