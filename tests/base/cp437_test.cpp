/*
 * Checks the conversions from PC code page 437 bytes to Unicode glyphs and back, to VT100
 * line-drawing letters and to plain ASCII. Spot values pin single entries, while loops over the
 * byte range check general properties such as the round trip. The tests share no data, but the
 * width test changes the process locale and puts it back.
 */
#include "base/cp437.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <string>

namespace {

TEST(Cp437, ShowsThePcGlyphs) {
    struct {
        unsigned char byte;
        wchar_t glyph;
    } const cases[] = {
        {0x00, L' '},   {0x01, 0x263A}, {0x03, 0x2665}, {0x1A, 0x2192}, {0x20, L' '},
        {'A', L'A'},    {'~', L'~'},    {0x7F, 0x2302}, {0x82, 0x00E9}, {0xB3, 0x2502},
        {0xC4, 0x2500}, {0xC9, 0x2554}, {0xCD, 0x2550}, {0xDB, 0x2588}, {0xE1, 0x00DF},
        {0xFB, 0x221A}, {0xFF, 0x00A0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cp437_to_unicode(c.byte), c.glyph) << "byte " << int(c.byte);
}

TEST(Cp437, EveryByteComesBackFromItsGlyph) {
    for (int b = 1; b < 256; ++b)
        EXPECT_EQ(cp437_from_unicode(cp437_to_unicode((unsigned char)b)), b) << "byte " << b;
    // 0x00 shows as a space, so the space comes back as itself.
    EXPECT_EQ(cp437_from_unicode(L' '), 0x20);
    EXPECT_EQ(cp437_from_unicode(0x20AC), -1); // the euro sign is not on the PC
}

TEST(Cp437, EveryGlyphTakesOneColumn) {
    const char *was = std::setlocale(LC_ALL, nullptr);
    // Copied because the next setlocale call may overwrite the text that was points to.
    std::string saved = was ? was : "C";
    // wcwidth follows the current locale, and in the plain C locale it may give -1 for glyphs such
    // as 0x2554.
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(wcwidth(cp437_to_unicode((unsigned char)b)), 1) << "byte " << b;
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(Cp437, DoubleLinesFallBackToSingleOnes) {
    struct {
        unsigned char double_line, single_line;
    } const pairs[] = {{0xBA, 0xB3}, {0xCD, 0xC4}, {0xC9, 0xDA}, {0xBB, 0xBF},
                       {0xC8, 0xC0}, {0xBC, 0xD9}, {0xCC, 0xC3}, {0xB9, 0xB4},
                       {0xCB, 0xC2}, {0xCA, 0xC1}, {0xCE, 0xC5}};
    for (const auto &p : pairs) {
        // Without this check the next one would also pass if both bytes gave 0, the answer for no
        // line character.
        EXPECT_NE(cp437_line_char(p.single_line), 0) << int(p.single_line);
        EXPECT_EQ(cp437_line_char(p.double_line), cp437_line_char(p.single_line))
            << int(p.double_line);
    }
    EXPECT_EQ(cp437_line_char(0xC4), 'q'); // the VT100 horizontal line
    EXPECT_EQ(cp437_line_char(0xDA), 'l'); // and its top left corner
    EXPECT_EQ(cp437_line_char('A'), 0);
    EXPECT_EQ(cp437_line_char(0x82), 0);
}

TEST(Cp437, AsciiStandInsArePrintable) {
    for (int b = 0; b < 256; ++b) {
        char c = cp437_ascii((unsigned char)b);
        EXPECT_TRUE(c >= ' ' && c <= '~') << "byte " << b;
        if (b >= 0x20 && b < 0x7F) {
            EXPECT_EQ(c, char(b));
        }
    }
    EXPECT_EQ(cp437_ascii(0x82), 'e');
    EXPECT_EQ(cp437_ascii(0xC4), '-');
    EXPECT_EQ(cp437_ascii(0xFB), 'v');
}

} // namespace
