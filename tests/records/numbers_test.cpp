#include "records/records.h"
#include "tests/support/temp_folder.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST(Numbers, Decimal) {
    struct {
        const char *text;
        int32 value;
    } cases[] = {
        {"0000008", 8},
        {"151.1234", 151},
        {" -12x", -12},
        {"abc", 0},
        {"", 0},
        {"x1", 0},
        {"+7", 7},
        {"\t 42", 42},
        {"-", 0},
        {"2097151", 2097151},
        {"2147483647", 2147483647},
        {"-2147483648", int32(-2147483647 - 1)},
        {"4294967297", 1}, // beyond 32 bits the value wraps, as it always has
    };
    for (const auto &c : cases)
        EXPECT_EQ(get_decimal(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(get_decimal(nullptr), 0);
}

TEST(Numbers, Hex) {
    struct {
        const char *text;
        int32 value;
    } cases[] = {
        {"1F", 31}, {"ff", 255}, {"aBc", 0xABC},           {" -10", -16},    {"0x10", 0},
        {"g1", 0},  {"", 0},     {"7fffffff", 0x7FFFFFFF}, {"FFFFFFFF", -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(get_hex(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(get_hex(nullptr), 0);
}

class GetLine : public TempFolder {};

TEST_F(GetLine, LinesEndsAndTheBufferBound) {
    std::string longer(300, 'x');
    put("l.txt", "short\n" + longer + "\nafter\n\xFFhidden\nlast");
    DOS_READ f;
    ASSERT_TRUE(dos_open_read("l.txt", f));
    auto reader = std::make_unique<LINE_READER>(f);
    LINE_READER &lines = *reader;
    char line[80];
    EXPECT_EQ(get_line(lines, line, sizeof line), 10);
    EXPECT_STREQ(line, "short");
    // A long line is cut to the buffer; its rest is dropped, not taken as
    // a line of its own.
    char block[100];
    std::memset(block, '#', sizeof block);
    EXPECT_EQ(get_line(lines, block, 80), 10);
    EXPECT_EQ(std::string(block), std::string(79, 'x'));
    EXPECT_EQ(std::string(block + 80, 20), std::string(20, '#'));
    EXPECT_EQ(get_line(lines, line, sizeof line), 10);
    EXPECT_STREQ(line, "after");
    // A byte 0xFF reads as the end of the file.
    EXPECT_EQ(get_line(lines, line, sizeof line), 255);
    EXPECT_STREQ(line, "");
    EXPECT_EQ(get_line(lines, line, sizeof line), 10);
    EXPECT_STREQ(line, "hidden");
    // The last line without a line feed is stored, but reported as the end.
    EXPECT_EQ(get_line(lines, line, sizeof line), 255);
    EXPECT_STREQ(line, "last");
    dos_close_read(f);
}

// A file is read as DOS text: carriage returns are no part of a line, also
// where a line goes on past the reader's block, and a byte 26 ends the file.
TEST_F(GetLine, CarriageReturnsAreDroppedAndAByte26EndsTheFile) {
    std::string text = "one\r\ntwo\r\r\n\r\n";
    text += std::string(LINE_BLOCK - 3 - text.size() - 1, 'x') + "\n";
    text += "ab\r\rcd\r\n" + std::string(300, '\r') + "ef\r\nthree\x1A after\r\n";
    put("t.txt", text);
    DOS_READ f;
    ASSERT_TRUE(dos_open_read("t.txt", f));
    auto reader = std::make_unique<LINE_READER>(f);
    char line[80];
    const char *const lines[] = {"one", "two", "", nullptr, "abcd", "ef"};
    for (const char *expected : lines) {
        ASSERT_EQ(get_line(*reader, line, sizeof line), 10);
        if (expected) {
            EXPECT_STREQ(line, expected);
        }
    }
    EXPECT_EQ(get_line(*reader, line, sizeof line), 255);
    EXPECT_STREQ(line, "three");
    EXPECT_EQ(get_line(*reader, line, sizeof line), 255);
    dos_close_read(f);
}

// Lines of every length up to a few hundred bytes, one of several
// kilobytes, and lines on both sides of the reader's block end all read as
// they were written, whether taken one by one or skipped as plain.
TEST_F(GetLine, LinesOfEveryLengthAcrossPiecesAndTheBlockEnd) {
    std::vector<std::string> written;
    std::size_t size = 0;
    for (std::size_t n = 0; size < LINE_BLOCK + 3000; ++n) {
        std::size_t length = n < 200 ? n % 131 : n == 200 ? 9000 : (n * 37) % 300;
        written.push_back(std::string(length, char('a' + n % 25)));
        size += length + 1;
    }
    std::string text;
    for (const std::string &line : written)
        text += line + "\n";
    put("p.txt", text + "end");
    written.push_back("end");
    for (bool skipping : {false, true}) {
        DOS_READ f;
        ASSERT_TRUE(dos_open_read("p.txt", f));
        auto reader = std::make_unique<LINE_READER>(f);
        // Every line is plain but the ones that start with 'y'.
        unsigned char plain[256];
        std::memset(plain, PLAIN_FIRST, sizeof plain);
        plain['y'] = 0;
        if (skipping) plain_lines(*reader, plain);
        char line[LINE_KEPT + 1];
        std::size_t n = 0;
        while (n < written.size()) {
            std::size_t skipped = skip_plain_lines(*reader);
            for (std::size_t s = 0; s < skipped; ++s, ++n)
                ASSERT_TRUE(written[n].empty() || written[n][0] != 'y') << "line " << n;
            if (n == written.size()) break;
            int8u ended = get_line(*reader, line, sizeof line);
            ASSERT_EQ(std::string(line), written[n].substr(0, LINE_KEPT)) << "line " << n;
            ASSERT_EQ(ended, n + 1 == written.size() ? 255 : 10) << "line " << n;
            ++n;
        }
        EXPECT_EQ(n, written.size());
        dos_close_read(f);
    }
}

} // namespace
