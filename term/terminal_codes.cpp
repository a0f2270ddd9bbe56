#include "term/terminal_codes.h"
#include "base/cp437.h"

#include <cstring>
#include <curses.h>

namespace {

// CGA colour order (black, blue, green, cyan, red, magenta, brown, grey)
// against the curses one (black, red, green, yellow, blue, magenta, cyan, white).
const short CURSES_COLOUR[8] = {0, 4, 2, 6, 1, 5, 3, 7};

enum : unsigned char { SCAN_F1 = 0x3B };

struct CODE_SCAN {
    int code;
    unsigned char scan;
};
const CODE_SCAN CODE_SCANS[] = {
    {KEY_UP, 0x48},
    {KEY_DOWN, 0x50},
    {KEY_LEFT, 0x4B},
    {KEY_RIGHT, 0x4D},
    {KEY_PPAGE, 0x49},
    {KEY_NPAGE, 0x51},
    {KEY_HOME, 0x47},
    {KEY_END, 0x4F},
    {KEY_IC, 0x52},
    {KEY_DC, 0x53},
    {KEY_BTAB, 0x0F},
    {KEY_F(11), 0x85},
    {KEY_F(12), 0x86},
    // The keypad's own keys, and the names some terminals give Home and End.
    {KEY_A1, 0x47},
    {KEY_A3, 0x49},
    {KEY_C1, 0x4F},
    {KEY_C3, 0x51},
    {KEY_FIND, 0x47},
    {KEY_SELECT, 0x4F},
};

// Cursor and editing keys with Alt or Ctrl, and the part of the curses name
// of their capability before the modifier digit: kLFT5 is Ctrl-Left, kUP3
// Alt-Up (2 Shift, 3 Alt, 5 Ctrl, and their sums).
struct MODIFIED_KEY {
    int code;
    const char *name;
    unsigned char alt, ctrl;
};
const MODIFIED_KEY MODIFIED_KEYS[] = {
    {KEY_UP, "kUP", 0x98, 0x8D},     {KEY_DOWN, "kDN", 0xA0, 0x91},
    {KEY_LEFT, "kLFT", 0x9B, 0x73},  {KEY_RIGHT, "kRIT", 0x9D, 0x74},
    {KEY_HOME, "kHOM", 0x97, 0x77},  {KEY_END, "kEND", 0x9F, 0x75},
    {KEY_PPAGE, "kPRV", 0x99, 0x84}, {KEY_NPAGE, "kNXT", 0xA1, 0x76},
    {KEY_IC, "kIC", 0xA2, 0x92},     {KEY_DC, "kDC", 0xA3, 0x93},
};

// Alt and a letter: the scan code of the letter's key, row by row.
struct KEY_ROW {
    const char *letters;
    unsigned char first_scan;
};
const KEY_ROW LETTER_ROWS[] = {{"qwertyuiop", 0x10}, {"asdfghjkl", 0x1E}, {"zxcvbnm", 0x2C}};

int plain_scan(int code) {
    if (code >= KEY_F(1) && code <= KEY_F(10)) return SCAN_F1 + (code - KEY_F(1));
    for (const CODE_SCAN &c : CODE_SCANS)
        if (c.code == code) return c.scan;
    return PC_UNKNOWN_SCAN;
}

// Ctrl takes the lead over Alt, as on the PC, where Ctrl-Alt of a cursor key
// is no key of its own.
int modified_scan(int code, int modifiers) {
    if (modifiers & (MOD_ALT | MOD_CTRL))
        for (const MODIFIED_KEY &m : MODIFIED_KEYS)
            if (m.code == code) return modifiers & MOD_CTRL ? m.ctrl : m.alt;
    return plain_scan(code);
}

int scan_of_code(int code, const char *name, int modifiers) {
    if (plain_scan(code) != PC_UNKNOWN_SCAN) return modified_scan(code, modifiers);
    if (!name) return PC_UNKNOWN_SCAN;
    for (const MODIFIED_KEY &m : MODIFIED_KEYS) {
        size_t n = std::strlen(m.name);
        if (std::strncmp(name, m.name, n) != 0 || !name[n] || name[n + 1]) continue;
        char mod = name[n];
        if (mod >= '2' && mod <= '8') return modified_scan(m.code, (mod - '1') | modifiers);
    }
    return PC_UNKNOWN_SCAN;
}

// Alt-1 to Alt-0 stand in for F1 to F10, which terminals often keep for
// themselves.
int scan_of_alt(int ch) {
    if (ch >= '1' && ch <= '9') return SCAN_F1 + (ch - '1');
    if (ch == '0') return SCAN_F1 + 9;
    if (ch >= 'A' && ch <= 'Z') ch += 'a' - 'A';
    for (const KEY_ROW &row : LETTER_ROWS)
        if (ch >= 'a' && ch <= 'z')
            if (const char *at = std::strchr(row.letters, ch))
                return row.first_scan + (at - row.letters);
    if (ch == '-') return 0x82;
    if (ch == '=') return 0x83;
    return PC_UNKNOWN_SCAN;
}

// The control character that Ctrl and a key give: Ctrl-A is 1, Ctrl-Space
// and Ctrl-@ are 0; Ctrl does nothing to other keys.
int control_of(int ch) {
    if (ch >= 'a' && ch <= 'z') return ch - 'a' + 1;
    if (ch >= '@' && ch <= '_') return ch - '@';
    if (ch == ' ') return 0;
    return ch;
}

int extended(int scan, unsigned char out[2]) {
    out[0] = 0;
    out[1] = (unsigned char)scan;
    return 2;
}

int one(int byte, unsigned char out[2]) {
    out[0] = (unsigned char)byte;
    return 1;
}

} // namespace

CELL_LOOK cell_look(unsigned char attr, int colours) {
    int fg = attr & 7, bg = (attr >> 4) & 7;
    bool bright = attr & 8;
    CELL_LOOK look{-1, -1, bright, bool(attr & 0x80), false};
    if (colours == 0) {
        look.reverse = bg != 0;
        return look;
    }
    look.fg = CURSES_COLOUR[fg];
    look.bg = CURSES_COLOUR[bg];
    if (colours >= 16 && bright) {
        look.fg += 8;
        look.bold = false;
    }
    return look;
}

int pc_key_bytes(bool is_code, int code, const char *name, bool alt, unsigned char out[2]) {
    return pc_modified_key_bytes(is_code, code, name, alt ? MOD_ALT : 0, out);
}

int pc_modified_key_bytes(bool is_code, int code, const char *name, int modifiers,
                          unsigned char out[2]) {
    if (is_code) {
        if (code == KEY_ENTER) return one(13, out);
        if (code == KEY_BACKSPACE) return one(8, out);
        if (code == KEY_RESIZE || code == KEY_MOUSE) return 0;
        return extended(scan_of_code(code, name, modifiers), out);
    }
    if (code == '\t' && (modifiers & MOD_SHIFT)) return extended(0x0F, out);
    if (modifiers & MOD_CTRL)
        code = control_of(code);
    else if ((modifiers & MOD_SHIFT) && code >= 'a' && code <= 'z')
        code += 'A' - 'a';
    if (modifiers & MOD_ALT) return extended(scan_of_alt(code), out);
    if (code == 0) return extended(0x03, out); // Ctrl-@, as the PC gives it
    if (code == 127) return one(8, out);       // the Backspace of most terminals
    if (code < 127) return one(code, out);
    int byte = cp437_from_unicode(wchar_t(code));
    return byte < 0 ? 0 : one(byte, out);
}
