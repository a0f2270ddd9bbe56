// The bytes of keys read as PC keys under the descriptions of the terminal
// types the program meets: what xterm, rxvt, the Linux console, tmux, kitty
// and mintty send for their keys, with Shift, Alt and Ctrl, and the reports
// they send that are no keys.
#include "term/terminal_codes.h"
#include "term/terminal_keys.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Builds the two-byte form of a key without a character: a zero byte, then the scan code, so
// ext(0x48) is the bytes 00 48. The count constructor is needed because a string made from the
// literal "\0" would stop at its first byte and come out empty. Codes above 0x7F keep their bit
// pattern through the cast even where char is signed.
std::string ext(int scan) {
    return std::string(1, '\0') + char(scan);
}
// Esc and the rest of a sequence.
std::string E(std::string_view rest) {
    // Esc stands in a literal of its own, so the hex escape ends there and cannot swallow a
    // following hex digit.
    return "\x1b" + std::string(rest);
}

// These strings are defined ahead of the tables because the tables copy them while static objects
// are being built, which runs top to bottom within one source file. Moved below, they would be
// copied before they hold their bytes.
const std::string UP = ext(0x48), DOWN = ext(0x50), LEFT = ext(0x4B), RIGHT = ext(0x4D),
                  PGUP = ext(0x49), PGDN = ext(0x51), HOME = ext(0x47), END = ext(0x4F),
                  INS = ext(0x52), DEL = ext(0x53), BTAB = ext(0x0F), F1 = ext(0x3B),
                  F3 = ext(0x3D), F4 = ext(0x3E), F5 = ext(0x3F), F6 = ext(0x40), F10 = ext(0x44),
                  F11 = ext(0x85), F12 = ext(0x86), CTRL_UP = ext(0x8D), ALT_UP = ext(0x98),
                  ALT_X = ext(0x2D), UNKNOWN = ext(PC_UNKNOWN_SCAN), NOTHING = "";

// In the rows with a modifier parameter, the number is 1 plus a sum of Shift 1, Alt 2 and Ctrl 4.
// So "[1;5A" is Ctrl-Up (1 + 4) and "[1;7A" is Ctrl-Alt-Up (1 + 2 + 4). NumLock adds 128, which
// makes 133 in the kitty row for Ctrl-a (1 + 4 + 128), and the expected result is still a plain
// Ctrl-a.
struct SENT {
    // Both serve only the trace text of a failure; the terminal named here does not limit the row
    // to that terminal's description.
    const char *terminal, *key;
    // These are std::string rather than C strings because the expected bytes often begin with a
    // zero byte, at which a C string would end.
    std::string bytes, pc;
};

// What each terminal sends for a key, and the PC keyboard bytes it stands
// for under every terminal description.
const SENT SENT_KEYS[] = {
    {"xterm", "Up", E("[A"), UP},
    {"xterm", "Up, application mode", E("OA"), UP},
    {"xterm", "Down, application mode", E("OB"), DOWN},
    {"xterm", "Home", E("[H"), HOME},
    {"xterm", "End, application mode", E("OF"), END},
    {"xterm", "Shift-Up", E("[1;2A"), UP},
    {"xterm", "Alt-Up", E("[1;3A"), ALT_UP},
    {"xterm", "Ctrl-Up", E("[1;5A"), CTRL_UP},
    {"xterm", "Ctrl-Alt-Up", E("[1;7A"), CTRL_UP},
    {"xterm", "Ctrl-Left", E("[1;5D"), ext(0x73)},
    {"xterm", "Alt-Right", E("[1;3C"), ext(0x9D)},
    {"xterm", "Ctrl-Home", E("[1;5H"), ext(0x77)},
    {"xterm", "Ctrl-Shift-End", E("[1;6F"), ext(0x75)},
    {"xterm", "Insert", E("[2~"), INS},
    {"xterm", "Delete", E("[3~"), DEL},
    {"xterm", "PgUp", E("[5~"), PGUP},
    {"xterm", "PgDn", E("[6~"), PGDN},
    {"xterm", "Alt-Insert", E("[2;3~"), ext(0xA2)},
    {"xterm", "Ctrl-Delete", E("[3;5~"), ext(0x93)},
    {"xterm", "Shift-PgUp", E("[5;2~"), PGUP},
    {"xterm", "Ctrl-PgDn", E("[6;5~"), ext(0x76)},
    {"xterm", "F1", E("OP"), F1},
    {"xterm", "F4", E("OS"), F4},
    {"xterm", "F5", E("[15~"), F5},
    {"xterm", "F10", E("[21~"), F10},
    {"xterm", "F11", E("[23~"), F11},
    {"xterm", "F12", E("[24~"), F12},
    {"xterm", "Shift-F1", E("[1;2P"), F1},
    {"xterm", "Shift-F3", E("[1;2R"), F3},
    {"xterm", "Ctrl-F4", E("[1;5S"), F4},
    {"xterm", "Ctrl-F5", E("[15;5~"), F5},
    {"xterm", "Alt-F10", E("[21;3~"), F10},
    {"xterm", "Shift-F12", E("[24;2~"), F12},
    {"xterm", "Shift-Tab", E("[Z"), BTAB},
    {"xterm", "keypad Enter, application keypad", E("OM"), "\r"},
    {"xterm", "keypad 5, NumLock off", E("[E"), UNKNOWN},
    {"xterm", "Alt-x", E("x"), ALT_X},
    {"xterm", "Alt-1, standing in for F1", E("1"), F1},
    {"xterm", "Ctrl-a, modifyOtherKeys", E("[27;5;97~"), "\x01"},
    {"xterm", "Alt-x, modifyOtherKeys", E("[27;3;120~"), ALT_X},
    {"xterm", "focus in", E("[I"), NOTHING},
    {"xterm", "focus out", E("[O"), NOTHING},
    {"xterm", "mouse press, X10", E("[M !!"), NOTHING},
    {"xterm", "mouse press, SGR", E("[<0;10;5M"), NOTHING},
    {"xterm", "mouse release, SGR", E("[<0;10;5m"), NOTHING},
    {"rxvt", "Shift-Up", E("[a"), UP},
    {"rxvt", "Shift-Left", E("[d"), LEFT},
    {"rxvt", "Ctrl-Up", E("Oa"), CTRL_UP},
    {"rxvt", "Ctrl-Right", E("Oc"), ext(0x74)},
    {"rxvt", "Home", E("[7~"), HOME},
    {"rxvt", "End", E("[8~"), END},
    {"rxvt", "Shift-Home", E("[7$"), HOME},
    {"rxvt", "Ctrl-Home", E("[7^"), ext(0x77)},
    {"rxvt", "Ctrl-Shift-End", E("[8@"), ext(0x75)},
    {"rxvt", "Ctrl-Insert", E("[2^"), ext(0x92)},
    {"rxvt", "Shift-Delete", E("[3$"), DEL},
    {"rxvt", "Ctrl-PgUp", E("[5^"), ext(0x84)},
    {"rxvt", "F1", E("[11~"), F1},
    {"rxvt", "F3", E("[13~"), F3},
    {"rxvt", "Ctrl-F1", E("[11^"), F1},
    {"rxvt", "Shift-F1, $ form", E("[11$"), F1},
    {"rxvt", "Shift-F11", E("[23$"), F11},
    {"rxvt", "Shift-F3, which is F13", E("[25~"), UNKNOWN},
    {"rxvt", "Alt-Up", E("\x1b[A"), ALT_UP},
    {"rxvt", "Alt-Ctrl-Up", E("\x1bOa"), CTRL_UP},
    {"rxvt", "Alt-F1", E("\x1b[11~"), F1},
    {"rxvt", "mouse press, urxvt", E("[32;10;5M"), NOTHING},
    {"Linux console", "F1", E("[[A"), F1},
    {"Linux console", "F5", E("[[E"), F5},
    {"Linux console", "F6", E("[17~"), F6},
    {"Linux console", "Home", E("[1~"), HOME},
    {"Linux console", "End", E("[4~"), END},
    {"Linux console", "keypad 5", E("[G"), UNKNOWN},
    {"tmux", "Alt-Left", E("[1;3D"), ext(0x9B)},
    {"tmux", "Ctrl-Shift-Up", E("[1;6A"), CTRL_UP},
    {"tmux", "Ctrl-F12", E("[24;5~"), F12},
    {"tmux", "Ctrl-a, extended keys", E("[97;5u"), "\x01"},
    {"kitty", "Alt-x", E("[120;3u"), ALT_X},
    {"kitty", "Shift-a", E("[97;2u"), "A"},
    {"kitty", "Shift-a with its shifted key", E("[97:65;2u"), "A"},
    {"kitty", "Ctrl-a with NumLock on", E("[97;133u"), "\x01"},
    {"kitty", "Ctrl-Alt-a", E("[97;7u"), UNKNOWN},
    {"kitty", "Alt-1", E("[49;3u"), F1},
    {"kitty", "Esc", E("[27u"), "\x1b"},
    {"kitty", "Enter", E("[13u"), "\r"},
    {"kitty", "Tab", E("[9u"), "\t"},
    {"kitty", "Shift-Tab", E("[9;2u"), BTAB},
    {"kitty", "Backspace", E("[127u"), "\b"},
    {"kitty", "Alt-e-acute", E("[233;3u"), UNKNOWN},
    {"kitty", "keypad 0, a key of its own", E("[57399u"), UNKNOWN},
    {"kitty", "F3", E("[13~"), F3},
    {"kitty", "Ctrl-F1", E("[1;5P"), F1},
    {"kitty", "F1 with its parameter", E("[1P"), F1},
    {"mintty", "Ctrl-Tab", E("[1;5I"), "\t"},
    {"mintty", "Ctrl-Shift-Tab", E("[1;6I"), BTAB},
    {"mintty", "Ctrl-keypad-8", E("[1;5x"), UNKNOWN},
    {"mintty", "Ctrl-keypad-8, application keypad", E("O5x"), UNKNOWN},
    {"mintty", "Ctrl-keypad Enter, application keypad", E("O5M"), "\r"},
    {"mintty", "Alt-F4", E("[1;3S"), F4},
    {"mintty", "Ctrl-Backspace", "\x1f", "\x1f"},
    {"any", "letter", "a", "a"},
    {"any", "e acute", "\xC3\xA9", "\x82"},
    {"any", "Backspace as DEL", "\x7F", "\b"},
    {"any", "Backspace as Ctrl-H", "\b", "\b"},
    {"any", "Ctrl-L", "\x0C", "\x0C"},
    {"any", "Esc, Esc and a letter", E("\x1bx"), "\x1b" + ALT_X},
    {"any", "unknown sequence, then a letter", E("[99~a"), UNKNOWN + "a"},
    {"any", "unknown final byte", E("[1;5X"), UNKNOWN},
    {"any", "unknown SS3 key", E("Oz"), UNKNOWN},
    {"any", "reply that was not asked for", E("[?1;2c"), UNKNOWN},
    {"any", "sequence broken by a control byte", E("[1\x01"), UNKNOWN + "\x01"},
    {"any", "Esc [ and a control byte", E("[\x01"), UNKNOWN + "\x01"},
    {"any", "sequence too long for a key", E("[" + std::string(200, '1') + "A") + "b",
     UNKNOWN + "b"},
};

// Keys that the description of one terminal type names in its own way.
struct NAMED {
    // The terminal type must be spelled exactly as in the instantiation list at the end; a row
    // whose type is not listed there would be skipped without a failure.
    const char *term, *key;
    std::string bytes, pc;
};
// The same bytes may appear under two types with different results, which is why these rows cannot
// join the table above. Esc Tab is Shift-Tab under linux but an unknown key under xterm-256color,
// and Esc O t is F5 under vt100 but unknown under xterm-256color.
const NAMED NAMED_KEYS[] = {
    {"linux", "Shift-Tab as Esc Tab", E("\t"), BTAB},
    {"xterm-256color", "Alt-Tab", E("\t"), UNKNOWN},
    {"linux", "Ctrl-Z, named the suspend key", "\x1A", UNKNOWN},
    {"xterm", "Ctrl-Z", "\x1A", "\x1A"},
    {"vt100", "F5 on the keypad", E("Ot"), F5},
    {"xterm-256color", "keypad 4, application keypad", E("Ot"), UNKNOWN},
    {"xterm-256color", "keypad 7, application keypad, named Home", E("Ow"), HOME},
};

// Bytes that may still begin a key: they wait, and what they are once
// nothing more comes.
struct CUT {
    const char *what;
    // Here pc is what comes out after the time-out; before it, the test expects no key at all.
    std::string bytes, pc;
};
// A time-out can give more than one key: Esc Esc [ ends as a lone Esc followed by one unknown key
// for the Alt-[ part. A sequence that was cut short gives a single unknown key, so its parameter
// digits do not leak out as typed characters. The byte C3 opens a two-byte UTF-8 character and
// gives no key without its second byte.
const CUT CUT_SHORT[] = {
    {"lone Esc", E(""), "\x1b"},
    {"Alt-[", E("["), UNKNOWN},
    {"Alt-Shift-O", E("O"), ext(0x18)},
    {"two Esc", E("\x1b"), "\x1b\x1b"},
    {"Esc, then Alt-[", E("\x1b["), "\x1b" + UNKNOWN},
    {"sequence cut short", E("[1;5"), UNKNOWN},
    {"half a character", "\xC3", NOTHING},
};

// Joins the bytes of the keys in order, taking the stated length of each, since an extended key
// starts with a zero byte. Key boundaries are lost in the result: two keys of one byte look the
// same as one key of two.
std::string pc_bytes(const std::vector<PC_KEY> &keys) {
    std::string s;
    for (const PC_KEY &k : keys)
        s.append(reinterpret_cast<const char *>(k.bytes), size_t(k.length));
    return s;
}

// Makes bytes readable in failure messages and comparable as plain text: Up, the bytes 00 48,
// becomes \x00H. The loop variable is unsigned so that a byte such as C3 prints as \xC3 and not as
// a sign-extended number.
std::string printable(const std::string &s) {
    std::string out;
    for (unsigned char c : s) {
        // The longest piece is four characters, such as \x1B, plus the terminator.
        char buf[8];
        std::snprintf(buf, sizeof buf, c < 32 || c > 126 ? "\\x%02X" : "%c", c);
        out += buf;
    }
    return out;
}

// A curses screen of the terminal type that writes nowhere, its keypad on so
// that the description's key names are loaded, as the program has it.
class KeysUnder : public ::testing::TestWithParam<const char *> {
  protected:
    FILE *out = nullptr, *in = nullptr;
    // Stays null when newterm fails, which TearDown relies on.
    SCREEN *screen = nullptr;

    void SetUp() override {
        // The locale has to be set before curses starts, because curses takes its character
        // handling from it. The tables also hold UTF-8 input, such as C3 A9 for e acute.
        std::setlocale(LC_CTYPE, "C.UTF-8");
        out = std::fopen("/dev/null", "w");
        in = std::fopen("/dev/null", "r");
        // newterm takes the terminal type as an argument and returns null on failure, whereas
        // initscr would read TERM and end the whole test program.
        screen = newterm(GetParam(), out, in);
        // A failed assertion here skips the test body, but TearDown still runs.
        ASSERT_NE(screen, nullptr) << "no terminal description " << GetParam();
        keypad(stdscr, TRUE);
    }
    void TearDown() override {
        if (screen) {
            // The order matters: curses leaves its screen mode first, then the screen is freed,
            // and only then are the streams closed that it was opened on.
            endwin();
            delscreen(screen);
        }
        std::fclose(out);
        std::fclose(in);
    }

    // The keys the bytes give at once, taken in one piece or byte by byte;
    // waits tells whether anything is left waiting for more.
    std::string keys_of(const std::string &bytes, bool one_by_one, bool *waits = nullptr) {
        // A new decoder for each call keeps bytes left over from one row out of the next.
        KEY_DECODER decoder(curses_key_name);
        std::vector<PC_KEY> keys;
        if (one_by_one)
            for (char b : bytes)
                decoder.take(&b, 1, keys);
        else
            decoder.take(bytes.data(), bytes.size(), keys);
        // No time-out is forced here, so bytes that are still pending are missing from the
        // returned string and show up only through this flag.
        if (waits) *waits = decoder.waiting();
        return pc_bytes(keys);
    }
};

// Runs the full table under each terminal type, so a sequence sent by rxvt must also be read
// correctly under the vt100 description, for example when TERM does not match the real terminal.
TEST_P(KeysUnder, EachTerminalsKeysAreWholeKeys) {
    for (const SENT &s : SENT_KEYS) {
        SCOPED_TRACE(std::string(s.terminal) + " " + s.key + ": " + printable(s.bytes));
        // Starts as true so that the check below passes only if keys_of really stored a false.
        bool waits = true;
        EXPECT_EQ(printable(keys_of(s.bytes, false, &waits)), printable(s.pc));
        EXPECT_FALSE(waits) << "a whole key waits for more";
        // Feeding single bytes shows that a split read changes nothing. Ctrl-Up arrives as 1B 5B
        // 31 3B 35 41; the first five bytes must give no key, and the sixth must complete it
        // without a time-out.
        EXPECT_EQ(printable(keys_of(s.bytes, true)), printable(s.pc)) << "byte by byte";
    }
}

TEST_P(KeysUnder, TheDescriptionsOwnNames) {
    for (const NAMED &n : NAMED_KEYS) {
        // The conversion to std::string makes this a comparison of text; two plain pointers would
        // compare addresses. Types without rows, such as vt220, pass without checking anything.
        if (std::string(n.term) != GetParam()) continue;
        SCOPED_TRACE(std::string(n.key) + ": " + printable(n.bytes));
        EXPECT_EQ(printable(keys_of(n.bytes, false)), printable(n.pc));
    }
}

TEST_P(KeysUnder, WhatMayBeginAKeyWaitsThenStandsAlone) {
    for (const CUT &c : CUT_SHORT) {
        SCOPED_TRACE(std::string(c.what) + ": " + printable(c.bytes));
        KEY_DECODER decoder(curses_key_name);
        std::vector<PC_KEY> keys;
        decoder.take(c.bytes.data(), c.bytes.size(), keys);
        EXPECT_TRUE(decoder.waiting());
        EXPECT_EQ(printable(pc_bytes(keys)), "");
        // The time-out is called directly, so the test needs no real waiting. Afterwards the
        // decoder must hold nothing, or the old bytes would be joined to the next key pressed.
        decoder.time_out(keys);
        EXPECT_FALSE(decoder.waiting());
        EXPECT_EQ(printable(pc_bytes(keys)), printable(c.pc));
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, KeysUnder,
                         ::testing::Values("xterm", "xterm-256color", "screen", "screen-256color",
                                           "tmux-256color", "linux", "vt100", "vt220",
                                           "rxvt-unicode"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             // Google Test allows only letters, digits and underscores in these
                             // names, so xterm-256color becomes xterm_256color.
                             std::string name = info.param;
                             for (char &c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

} // namespace
