/*
 * Checks how key presses become the bytes a PC keyboard gives, and how PC screen attributes become
 * terminal colours and flags. Key tests are table-driven: small builders fill a KeyCase, the
 * suites hand each one to the single KeyDecoding test, and decode runs pc_key_bytes on it and
 * compares the bytes. The colour tests call cell_look with an attribute and a colour count, first
 * over all eight base colours, then over a table of chosen attributes. No case depends on another,
 * so they may run in any order.
 */
#include "term/terminal_codes.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

namespace {

// One key press and its expected bytes. The first member serves as failure text and, through
// case_name, as the test's name, so labels within a suite must still differ once punctuation is
// folded to underscores.
struct KeyCase {
    const char *what;
    // Separates curses key codes from characters, whose numbers overlap: 258 is KEY_DOWN as a key
    // code but U+0102 as a character.
    bool is_code;
    int code;
    const char *name;
    bool alt;
    // A std::string rather than a C string, because extended keys begin with a zero byte; empty
    // means the key gives nothing.
    std::string bytes;
};

// The zero byte is built by count, since a "\0" literal converted to a string would come out
// empty. F1, scan 0x3B, becomes the two bytes 00 3B.
std::string ext(int scan) {
    return std::string(1, '\0') + char(scan);
}

std::string decode(const KeyCase &k) {
    unsigned char out[2];
    int n = pc_key_bytes(k.is_code, k.code, k.name, k.alt, out);
    // The explicit length keeps a leading zero byte and turns a count of 0 into an empty string;
    // the count must not exceed the two bytes of the buffer.
    return std::string(reinterpret_cast<char *>(out), n);
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of KeyCase;
// without it a failing case is printed as a raw byte dump.
void PrintTo(const KeyCase &k, std::ostream *os) {
    *os << k.what;
}

// What the key is, each run of other characters one underscore: "Shift-Tab"
// is Shift_Tab, "euro, not on the PC" euro_not_on_the_PC.
std::string case_name(const ::testing::TestParamInfo<KeyCase> &info) {
    // GoogleTest accepts only letters, digits and underscores here, and no empty or repeated name.
    // "Ctrl-@ (NUL)" runs through as Ctrl, one underscore for the four characters between, NUL,
    // and an underscore for the bracket, which is trimmed to leave Ctrl_NUL.
    std::string name;
    for (const char *p = info.param.what; *p; ++p)
        if (std::isalnum((unsigned char)*p))
            name += *p;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name;
}

class KeyDecoding : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyDecoding, GivesWhatAPcKeyboardGives) {
    EXPECT_EQ(decode(GetParam()), GetParam().bytes) << GetParam().what;
}

KeyCase key(const char *what, int code, int scan) {
    return {what, true, code, nullptr, false, ext(scan)};
}
// Takes the expected bytes whole, since a character may give one byte, none, or a zero and a scan
// code as NUL does.
KeyCase ch(const char *what, int c, std::string bytes) {
    return {what, false, c, nullptr, false, bytes};
}
KeyCase alt(const char *what, int c, int scan) {
    return {what, false, c, nullptr, true, ext(scan)};
}
// For keys that curses knows only by a terminfo name: the code lies above KEY_MAX, so it matches
// no KEY_ constant and only the name can identify the key.
KeyCase named(const char *name, int scan) {
    return {name, true, KEY_MAX + 7, name, false, ext(scan)};
}

INSTANTIATE_TEST_SUITE_P(
    ExtendedKeys, KeyDecoding,
    ::testing::Values(
        key("F1", KEY_F(1), 0x3B), key("F2", KEY_F(2), 0x3C), key("F3", KEY_F(3), 0x3D),
        key("F4", KEY_F(4), 0x3E), key("F5", KEY_F(5), 0x3F), key("F6", KEY_F(6), 0x40),
        key("F7", KEY_F(7), 0x41), key("F8", KEY_F(8), 0x42), key("F9", KEY_F(9), 0x43),
        key("F10", KEY_F(10), 0x44), key("Up", KEY_UP, 0x48), key("Down", KEY_DOWN, 0x50),
        key("Left", KEY_LEFT, 0x4B), key("Right", KEY_RIGHT, 0x4D), key("PgUp", KEY_PPAGE, 0x49),
        key("PgDn", KEY_NPAGE, 0x51), key("Home", KEY_HOME, 0x47), key("End", KEY_END, 0x4F),
        key("Insert", KEY_IC, 0x52), key("Delete", KEY_DC, 0x53), key("Shift-Tab", KEY_BTAB, 0x0F),
        key("keypad Home", KEY_A1, 0x47), key("keypad PgDn", KEY_C3, 0x51)),
    case_name);

// Characters beyond ASCII are expected as their single PC code page byte, U+00E9 as 0x82, and as
// nothing when the page lacks them. NUL expects 0 and 0x03, because a lone 0 would look like the
// start of an extended key. Keypad Enter and Backspace are spelled out because they are key codes
// that give a plain character, which neither key nor ch can express.
INSTANTIATE_TEST_SUITE_P(
    Characters, KeyDecoding,
    ::testing::Values(ch("letter", 'a', "a"), ch("Enter", 13, "\r"),
                      KeyCase{"keypad Enter", true, KEY_ENTER, nullptr, false, "\r"},
                      KeyCase{"Backspace key code", true, KEY_BACKSPACE, nullptr, false, "\b"},
                      ch("Backspace as DEL", 127, "\b"), ch("Backspace as Ctrl-H", 8, "\b"),
                      ch("Tab", 9, "\t"), ch("Esc", 27, "\x1b"), ch("Ctrl-A", 1, "\x01"),
                      ch("Ctrl-@ (NUL)", 0, ext(0x03)), ch("e acute", 0x00E9, "\x82"),
                      ch("u umlaut", 0x00FC, "\x81"), ch("light shade", 0x2591, "\xB0"),
                      ch("check mark", 0x221A, "\xFB"), ch("no-break space", 0x00A0, "\xFF"),
                      ch("smiley", 0x263A, "\x01"), ch("euro, not on the PC", 0x20AC, ""),
                      KeyCase{"resize", true, KEY_RESIZE, nullptr, false, ""}),
    case_name);

// Terminals send Alt as Esc and the character; Alt-1 to Alt-0 stand in for
// F1 to F10.
INSTANTIATE_TEST_SUITE_P(AltKeys, KeyDecoding,
                         ::testing::Values(alt("Alt-1", '1', 0x3B), alt("Alt-2", '2', 0x3C),
                                           alt("Alt-5", '5', 0x3F), alt("Alt-9", '9', 0x43),
                                           alt("Alt-0", '0', 0x44), alt("Alt-X", 'x', 0x2D),
                                           alt("Alt-Shift-X", 'X', 0x2D), alt("Alt-Q", 'q', 0x10),
                                           alt("Alt-P", 'p', 0x19), alt("Alt-A", 'a', 0x1E),
                                           alt("Alt-L", 'l', 0x26), alt("Alt-Z", 'z', 0x2C),
                                           alt("Alt-M", 'm', 0x32), alt("Alt-minus", '-', 0x82),
                                           alt("Alt-comma", ',', PC_UNKNOWN_SCAN),
                                           alt("Alt-e-acute", 0x00E9, PC_UNKNOWN_SCAN)),
                         case_name);

// Keys the PC table of the program does not know still arrive as 0 and a
// scan code, so they can never be taken for a character.
INSTANTIATE_TEST_SUITE_P(OtherKeys, KeyDecoding,
                         ::testing::Values(key("F11", KEY_F(11), 0x85), key("F12", KEY_F(12), 0x86),
                                           named("kLFT5", 0x73), named("kRIT5", 0x74),
                                           named("kUP5", 0x8D), named("kDN5", 0x91),
                                           named("kHOM5", 0x77), named("kEND5", 0x75),
                                           named("kUP3", 0x98), named("kDC3", 0xA3),
                                           named("kNXT7", 0x76), named("kLFT", PC_UNKNOWN_SCAN),
                                           named("kxIN", PC_UNKNOWN_SCAN),
                                           key("Shift-F1", KEY_F(13), PC_UNKNOWN_SCAN),
                                           key("keypad centre", KEY_B2, PC_UNKNOWN_SCAN)),
                         case_name);

TEST(CellLook, CgaColoursMapToCursesColours) {
    // The PC counts blue as bit 0 and red as bit 2, curses the other way round, so 1 and 4 swap,
    // as do 3 and 6, while 0, 2, 5 and 7 stay.
    const short curses_of_cga[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
    for (int c = 0; c < 8; ++c) {
        CELL_LOOK fg = cell_look((unsigned char)c, 256);
        // The shift puts the colour in the background bits; with c at most 7 the result stays
        // below 0x80, clear of the blink bit.
        CELL_LOOK bg = cell_look((unsigned char)(c << 4), 256);
        EXPECT_EQ(fg.fg, curses_of_cga[c]) << c;
        EXPECT_EQ(bg.bg, curses_of_cga[c]) << c;
        // Bit 3 is brightness, which adds 8 to the curses number when 16 colours are there: 4 | 8
        // = 12 is expected as 1 + 8 = 9.
        EXPECT_EQ(cell_look((unsigned char)(c | 8), 16).fg, curses_of_cga[c] + 8) << c;
        EXPECT_FALSE(fg.bold || fg.blink || fg.reverse);
    }
}

TEST(CellLook, TheProgramsAttributes) {
    // The same attribute is expected to degrade with the colour count. 0x8C is blink, bright and
    // red: with 256 colours it is colour 9 blinking, with 8 it is colour 1 with bold for the
    // brightness, and with none both colours are -1 and only bold and blink remain. Without
    // colours, 0x70 shows its background as reverse.
    struct {
        unsigned char attr;
        int colours;
        short fg, bg;
        bool bold, blink, reverse;
    } const cases[] = {
        {0x0F, 256, 15, 0, false, false, false}, // bright white
        {0x0E, 256, 11, 0, false, false, false}, // yellow
        {0x0C, 256, 9, 0, false, false, false},  // light red
        {0x8C, 256, 9, 0, false, true, false},   // blinking light red
        {0x70, 256, 0, 7, false, false, false},  // highlights
        {0x60, 256, 0, 3, false, false, false},
        {0x40, 256, 0, 1, false, false, false},
        {0x0F, 8, 7, 0, true, false, false}, // eight colours: bright is bold
        {0x8C, 8, 1, 0, true, true, false},
        {0x07, 0, -1, -1, false, false, false}, // no colours
        {0x0F, 0, -1, -1, true, false, false},
        {0x70, 0, -1, -1, false, false, true},
        {0x8C, 0, -1, -1, true, true, false},
    };
    for (const auto &c : cases) {
        CELL_LOOK look = cell_look(c.attr, c.colours);
        // The cast makes the attribute print as a number, not a character, and std::dec is needed
        // because std::hex would otherwise stay in force for the colour count.
        EXPECT_EQ(look.fg, c.fg) << std::hex << int(c.attr) << " in " << std::dec << c.colours;
        EXPECT_EQ(look.bg, c.bg) << std::hex << int(c.attr) << " in " << std::dec << c.colours;
        EXPECT_EQ(look.bold, c.bold) << std::hex << int(c.attr) << " in " << std::dec << c.colours;
        EXPECT_EQ(look.blink, c.blink) << std::hex << int(c.attr);
        EXPECT_EQ(look.reverse, c.reverse) << std::hex << int(c.attr);
    }
}

} // namespace
