// CSV read a record at a time: a file read in blocks gives the records that
// the whole text gives, wherever a block ends (within a quote, between CR
// and LF, between two quotes), and passing over the records that cannot hold
// a text never passes over one that can.
#include "log/csv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

namespace {

using ROWS = std::vector<std::vector<std::string>>;

// A record as the reader gave it, kept.
struct ROW {
    std::vector<std::string> fields;
    std::string line; // as it stands, with its line end
    bool quoted;
    std::uint64_t end;   // where it ends in the text
    bool passing = true; // whether the call that read it was given HELD
    bool operator==(const ROW &) const = default;
};

ROWS fields_of(const std::vector<ROW> &rows) {
    ROWS fields;
    for (const ROW &row : rows)
        fields.push_back(row.fields);
    return fields;
}

// The records of TEXT as a stream read BLOCK bytes at a time, at most LIMIT,
// passing over those that cannot hold HELD; with MIX, only three calls in
// four are given HELD.
std::vector<ROW> read_back(std::string text, std::size_t block, std::uint64_t limit = UINT64_MAX,
                           std::string_view held = {}, std::mt19937 *mix = nullptr) {
    std::vector<ROW> rows;
    FILE *f =
        text.empty() ? std::fopen("/dev/null", "rb") : fmemopen(text.data(), text.size(), "rb");
    EXPECT_NE(f, nullptr);
    if (!f) return rows;
    CSV_READER reader;
    csv_open(reader, f, limit, block);
    for (;;) {
        bool passing = !mix || (*mix)() % 4 != 0;
        if (!csv_next(reader, passing ? held : "")) break;
        const CSV_RECORD &r = reader.record;
        rows.push_back({{r.fields.begin(), r.fields.end()},
                        std::string(r.line),
                        r.quoted,
                        reader.taken - (reader.filled - reader.at),
                        passing});
    }
    EXPECT_FALSE(reader.failed);
    std::fclose(f);
    return rows;
}

// The records of texts that end records every way and quote every way.
TEST(CsvRead, RecordsOfEveryKind) {
    struct CASE {
        const char *name;
        std::string text;
        ROWS rows;
    };
    const CASE CASES[] = {
        {"empty", "", {}},
        {"CR LF", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
        {"LF, CR and no line end", "a\nb\rc", {{"a"}, {"b"}, {"c"}}},
        {"blank lines", "\r\n\n\r", {{""}, {""}, {""}}},
        {"empty fields", ",,\r\n", {{"", "", ""}}},
        {"quoted", "\"a,b\",\"say \"\"hi\"\"\"\r\n", {{"a,b", "say \"hi\""}}},
        {"line ends in quotes",
         "\"one\r\ntwo\rthree\n\",x\r\ny",
         {{"one\r\ntwo\rthree\n", "x"}, {"y"}}},
        {"quotes inside a field", "ab\"c,d\"e,f\n", {{"abc,de", "f"}}},
        {"quoted to the end", "a,\"b\r\nc", {{"a", "b\r\nc"}}},
        {"a quote last", "a,\"b\"", {{"a", "b"}}},
        {"a doubled quote last", "\"\"\"\"", {{"\""}}},
        {"CR CR LF", "a\r\r\nb", {{"a"}, {""}, {"b"}}},
    };
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(csv_rows(c.text), c.rows);
        for (std::size_t block : {std::size_t(1), std::size_t(2), std::size_t(3), CSV_BLOCK})
            EXPECT_EQ(fields_of(read_back(c.text, block)), c.rows) << "block " << block;
    }
}

// Random texts of commas and line ends, with no quotes, a few or many, read
// in blocks of 1 to 17 bytes: the same records as the whole text, and with a
// limit, those of the text up to it. A record without a quote stands in the
// file as its fields and commas. Passing over the records that cannot hold a
// text (a frequent one and a rare one), in some calls and not in others,
// keeps every one that has a quote or holds it, in their order, and a call
// without the text gives the very next record.
TEST(CsvRead, BlocksGiveTheRecordsOfTheWholeText) {
    const char OTHERS[] = {'a', 'b', 'a', ',', '\r', '\n', 'x'};
    const unsigned QUOTES[] = {0, 2, 15}; // in 120
    std::mt19937 random(30);
    for (int round = 0; round < 3000; ++round) {
        std::string text(random() % 300, ' ');
        for (char &c : text)
            c = random() % 120 < QUOTES[round % 3] ? '"' : OTHERS[random() % sizeof OTHERS];
        SCOPED_TRACE(testing::PrintToString(text));
        std::size_t block = 1 + random() % 17;
        std::vector<ROW> whole = read_back(text, block);
        ASSERT_EQ(fields_of(whole), csv_rows(text)) << "block " << block;
        std::string joined;
        for (const ROW &row : whole) {
            joined += row.line;
            if (row.quoted) continue;
            std::string line = row.fields.at(0);
            for (std::size_t f = 1; f < row.fields.size(); ++f)
                line += "," + row.fields[f];
            EXPECT_EQ(row.line.substr(0, row.line.find_first_of("\r\n")), line);
        }
        EXPECT_EQ(joined, text);
        std::size_t limit = random() % (text.size() + 1);
        EXPECT_EQ(fields_of(read_back(text, block, limit)), csv_rows(text.substr(0, limit)))
            << limit;

        for (const char *held : {"ab", "xab"}) {
            auto may_hold = [&](const ROW &row) {
                return row.quoted || row.line.find(held) != std::string::npos;
            };
            std::size_t next = 0;
            for (const ROW &row : read_back(text, block, UINT64_MAX, held, &random)) {
                for (; next < whole.size() && whole[next].end != row.end; ++next)
                    EXPECT_TRUE(row.passing && !may_hold(whole[next]))
                        << held << ": record " << next << " passed over";
                ASSERT_LT(next, whole.size()) << held << ": a record made up";
                ROW expected = whole[next++];
                expected.passing = row.passing;
                EXPECT_EQ(row, expected) << held;
            }
            for (; next < whole.size(); ++next)
                EXPECT_FALSE(may_hold(whole[next]))
                    << held << ": record " << next << " passed over";
        }
    }
}

// A record longer than the block grows it, and a failed read ends the
// records with the failure told.
TEST(CsvRead, LongRecordsAndFailedReads) {
    std::string field(100000, 'x');
    EXPECT_EQ(fields_of(read_back(field + ",y\r\n\"" + field + "\"\r\n", 1024)),
              (ROWS{{field, "y"}, {field}}));

    FILE *folder = std::fopen(".", "rb"); // opens, and every read fails
    ASSERT_NE(folder, nullptr);
    CSV_READER reader;
    csv_open(reader, folder);
    EXPECT_FALSE(csv_next(reader));
    EXPECT_TRUE(reader.failed);
    std::fclose(folder);
}

} // namespace
