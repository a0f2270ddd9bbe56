#include "term/terminal_keys.h"
#include "term/terminal_codes.h"

#include <curses.h>
#include <cwchar>

namespace {

const unsigned char ESC = 27;

// A sequence longer than any key's (a long SGR mouse report is some twenty
// bytes) is no key: it is given up and the rest of it skipped.
const std::size_t LONGEST_SEQUENCE = 96;

// The keys terminals send as control sequences, written after the Esc: the
// plain forms, to which xterm's modifier parameter (CSI 1;m A, CSI n;m ~,
// SS3 m A) and rxvt's endings (CSI n $, ^, @) add Shift, Alt and Ctrl.
struct FORM {
    const char *bytes;
    bool is_code; // a curses key code, else a character
    int code;
    int modifiers;
};
const FORM FORMS[] = {
    // Cursor keys, Home and End, in normal and in application mode.
    {"[A", true, KEY_UP, 0},
    {"[B", true, KEY_DOWN, 0},
    {"[C", true, KEY_RIGHT, 0},
    {"[D", true, KEY_LEFT, 0},
    {"[H", true, KEY_HOME, 0},
    {"[F", true, KEY_END, 0},
    {"OA", true, KEY_UP, 0},
    {"OB", true, KEY_DOWN, 0},
    {"OC", true, KEY_RIGHT, 0},
    {"OD", true, KEY_LEFT, 0},
    {"OH", true, KEY_HOME, 0},
    {"OF", true, KEY_END, 0},
    // F1 to F4: SS3 without modifiers, CSI with them.
    {"OP", true, KEY_F(1), 0},
    {"OQ", true, KEY_F(2), 0},
    {"OR", true, KEY_F(3), 0},
    {"OS", true, KEY_F(4), 0},
    {"[P", true, KEY_F(1), 0},
    {"[Q", true, KEY_F(2), 0},
    {"[R", true, KEY_F(3), 0},
    {"[S", true, KEY_F(4), 0},
    // Shift-Tab; mintty sends Ctrl-Tab as CSI 1;5 I (a plain CSI I is focus).
    {"[Z", true, KEY_BTAB, 0},
    {"[I", false, '\t', 0},
    // The keypad's Enter in application mode, which not every description names.
    {"OM", true, KEY_ENTER, 0},
    // The VT220's editing keys; Home and End are 1 and 4 in xterm, tmux and
    // the Linux console, 7 and 8 in rxvt.
    {"[1~", true, KEY_HOME, 0},
    {"[2~", true, KEY_IC, 0},
    {"[3~", true, KEY_DC, 0},
    {"[4~", true, KEY_END, 0},
    {"[5~", true, KEY_PPAGE, 0},
    {"[6~", true, KEY_NPAGE, 0},
    {"[7~", true, KEY_HOME, 0},
    {"[8~", true, KEY_END, 0},
    // The VT220's function keys, F1 to F4 as rxvt sends them.
    {"[11~", true, KEY_F(1), 0},
    {"[12~", true, KEY_F(2), 0},
    {"[13~", true, KEY_F(3), 0},
    {"[14~", true, KEY_F(4), 0},
    {"[15~", true, KEY_F(5), 0},
    {"[17~", true, KEY_F(6), 0},
    {"[18~", true, KEY_F(7), 0},
    {"[19~", true, KEY_F(8), 0},
    {"[20~", true, KEY_F(9), 0},
    {"[21~", true, KEY_F(10), 0},
    {"[23~", true, KEY_F(11), 0},
    {"[24~", true, KEY_F(12), 0},
    // The Linux console's F1 to F5.
    {"[[A", true, KEY_F(1), 0},
    {"[[B", true, KEY_F(2), 0},
    {"[[C", true, KEY_F(3), 0},
    {"[[D", true, KEY_F(4), 0},
    {"[[E", true, KEY_F(5), 0},
    // rxvt's Shift and Ctrl of the arrows.
    {"[a", true, KEY_UP, MOD_SHIFT},
    {"[b", true, KEY_DOWN, MOD_SHIFT},
    {"[c", true, KEY_RIGHT, MOD_SHIFT},
    {"[d", true, KEY_LEFT, MOD_SHIFT},
    {"Oa", true, KEY_UP, MOD_CTRL},
    {"Ob", true, KEY_DOWN, MOD_CTRL},
    {"Oc", true, KEY_RIGHT, MOD_CTRL},
    {"Od", true, KEY_LEFT, MOD_CTRL},
};

const FORM *form_of(const std::string &bytes) {
    for (const FORM &f : FORMS)
        if (bytes == f.bytes) return &f;
    return nullptr;
}

bool parameter_byte(unsigned char b) {
    return b >= 0x30 && b <= 0x3F;
}
bool intermediate_byte(unsigned char b) {
    return b >= 0x20 && b <= 0x2F;
}
bool final_byte(unsigned char b) {
    return b >= 0x40 && b <= 0x7E;
}

// Where a sequence that starts with Esc [ or Esc O ends. length 0: more
// bytes may still complete it. Not whole: cut short by a byte that cannot
// stand in it (or by the time-out), or too long; the bytes before that.
struct EXTENT {
    std::size_t length;
    bool whole, too_long;
};

EXTENT extent(const std::string &p, std::size_t at, bool forced) {
    std::size_t n = p.size(), i = at + 2;
    bool csi = p[at + 1] == '[';
    while (i < n && parameter_byte(p[i]))
        ++i;
    if (i - at > LONGEST_SEQUENCE) return {i - at, false, true};
    // rxvt's Shift of an editing or function key ends in $ (CSI 2 $), which
    // is an intermediate byte anywhere else.
    if (csi && i < n && p[i] == '$' && i > at + 2) return {i + 1 - at, true, false};
    while (csi && i < n && intermediate_byte(p[i]))
        ++i;
    if (i - at > LONGEST_SEQUENCE) return {i - at, false, true};
    if (i == n) return {forced ? i - at : 0, false, false};
    if (!final_byte(p[i])) return {i - at, false, false};
    std::size_t end = i + 1;
    if (csi && i == at + 2 && p[i] == '[') end += 1; // the Linux console's Esc [ [ A
    if (csi && i == at + 2 && p[i] == 'M') end += 3; // a mouse report's three bytes
    if (end > n) return {forced ? n - at : 0, false, false};
    return {end - at, true, false};
}

// The numbers of a sequence: fields split by ';', each of values split by
// ':' (kitty's shifted key and event type); -1 for a value left out.
struct PARAMETERS {
    char marker = 0; // < = > ? before the numbers (SGR mouse reports, replies)
    std::vector<std::vector<long>> fields;
    long value(std::size_t field, std::size_t part = 0) const {
        if (field >= fields.size() || part >= fields[field].size()) return -1;
        return fields[field][part];
    }
};

PARAMETERS parameters_of(const std::string &s) {
    PARAMETERS p;
    std::size_t i = 0;
    if (!s.empty() && s[0] >= '<' && s[0] <= '?') p.marker = s[i++];
    p.fields.emplace_back(1, -1);
    for (; i < s.size(); ++i) {
        char c = s[i];
        long &v = p.fields.back().back();
        if (c >= '0' && c <= '9')
            v = v < 0 ? c - '0' : (v > 10000000 ? v : v * 10 + (c - '0'));
        else if (c == ';')
            p.fields.emplace_back(1, -1);
        else if (c == ':')
            p.fields.back().push_back(-1);
    }
    return p;
}

// xterm's modifier parameter: 1 and the sum of Shift 1, Alt 2, Ctrl 4; Meta
// and the lock keys above them are not the PC's.
int modifiers_of(long parameter) {
    return parameter > 1 ? int((parameter - 1) & (MOD_SHIFT | MOD_ALT | MOD_CTRL)) : 0;
}

struct KEY {
    bool is_code;
    int code;
    int modifiers;
};

// A key from the plain form and the modifiers the sequence adds to it.
bool key_of_form(const std::string &form, int modifiers, KEY &key) {
    const FORM *f = form_of(form);
    if (!f) return false;
    key = {f->is_code, f->code, f->modifiers | modifiers};
    return true;
}

// The key a whole sequence stands for, by the forms terminals send; false
// when it is none of them.
bool known_key(const std::string &bytes, KEY &key) {
    char intro = bytes[1];
    unsigned char last = bytes.back();
    if (intro == '[' && bytes[2] == '[') return key_of_form(bytes.substr(1), 0, key);
    std::string between = bytes.substr(2, bytes.size() - 3);
    for (unsigned char b : between)
        if (intermediate_byte(b)) return false;
    PARAMETERS p = parameters_of(between);
    if (p.marker) return false;
    if (intro == 'O') {
        // Modified keys of old xterms and of mintty's keypad: SS3 5 A, SS3 1;5 A.
        return key_of_form(std::string("O") + char(last), modifiers_of(p.fields.back()[0]), key);
    }
    long first = p.value(0);
    switch (last) {
    case '~':
        // xterm's modifyOtherKeys, as tmux sends its extended keys: CSI 27;m;c ~.
        if (first == 27 && p.fields.size() >= 3) {
            key = {false, int(p.value(2)), modifiers_of(p.value(1))};
            return key.code > 0;
        }
        return key_of_form("[" + std::to_string(first) + "~", modifiers_of(p.value(1)), key);
    case '$': return key_of_form("[" + std::to_string(first) + "~", MOD_SHIFT, key);
    case '^': return key_of_form("[" + std::to_string(first) + "~", MOD_CTRL, key);
    case '@': return key_of_form("[" + std::to_string(first) + "~", MOD_CTRL | MOD_SHIFT, key);
    case 'u': {
        // kitty's keys, and xterm's and tmux's CSI u: a character with its
        // shifted form, then the modifiers. Codes of the private use area
        // are keys the PC does not have.
        long code = first, shifted = p.value(0, 1);
        int modifiers = modifiers_of(p.value(1));
        if (code <= 0 || (code >= 0xE000 && code <= 0xF8FF)) return false;
        if ((modifiers & MOD_SHIFT) && shifted > 0) {
            code = shifted;
            modifiers &= ~MOD_SHIFT;
        }
        key = {false, int(code), modifiers};
        return true;
    }
    default:
        if (p.fields.size() > 2 || first > 1) return false;
        return key_of_form(std::string("[") + char(last), modifiers_of(p.value(1)), key);
    }
}

// Mouse reports (X10 CSI M and three bytes, SGR CSI < ... M or m, urxvt's
// CSI b;x;y M) and focus reports (CSI I, CSI O): the terminal telling, not a
// key pressed.
bool report(const std::string &bytes) {
    if (bytes[1] != '[') return false;
    unsigned char last = bytes.back();
    if (bytes[2] == 'M' || bytes == "\x1b[I" || bytes == "\x1b[O") return true;
    PARAMETERS p = parameters_of(bytes.substr(2, bytes.size() - 3));
    if (p.marker == '<') return last == 'M' || last == 'm';
    return last == 'M' && p.fields.size() == 3;
}

void add(std::vector<PC_KEY> &keys, const unsigned char bytes[2], int length) {
    if (length > 0)
        keys.push_back(PC_KEY{{bytes[0], length > 1 ? bytes[1] : (unsigned char)0}, length});
}

void add_unknown(std::vector<PC_KEY> &keys) {
    keys.push_back(PC_KEY{{0, PC_UNKNOWN_SCAN}, 2});
}

} // namespace

NAMED_KEY curses_key_name(const std::string &bytes) {
    int code = key_defined(bytes.c_str());
    if (code <= 0) return {0, nullptr};
    return {code, keyname(code)};
}

void KEY_DECODER::take(const char *bytes, std::size_t length, std::vector<PC_KEY> &keys) {
    pending_.append(bytes, length);
    std::size_t used = 0;
    while (used < pending_.size()) {
        if (skipping_) {
            unsigned char b = pending_[used];
            if (parameter_byte(b) || intermediate_byte(b)) {
                ++used;
                continue;
            }
            skipping_ = false;
            if (final_byte(b)) ++used;
            continue;
        }
        pending_.erase(0, used);
        used = decode(false, keys);
        if (used == 0) return;
    }
    pending_.erase(0, used);
}

void KEY_DECODER::time_out(std::vector<PC_KEY> &keys) {
    skipping_ = false;
    while (!pending_.empty())
        pending_.erase(0, decode(true, keys));
}

// Bytes used from the front of pending_ for one key (or report); 0: more
// bytes are needed to tell. Forced, never 0.
std::size_t KEY_DECODER::decode(bool forced, std::vector<PC_KEY> &keys) {
    const std::string &p = pending_;
    if ((unsigned char)p[0] != ESC) return character(0, false, forced, keys);
    if (p.size() == 1) {
        if (!forced) return 0;
        keys.push_back(PC_KEY{{ESC, 0}, 1});
        return 1;
    }
    if ((unsigned char)p[1] == ESC) {
        // rxvt gives Alt of a key as Esc before its sequence; before
        // anything else the first Esc is a key of its own.
        if (p.size() >= 3 && (p[2] == '[' || p[2] == 'O')) {
            EXTENT e = extent(p, 1, forced);
            if (e.length == 0) return 0;
            if (e.whole) {
                sequence(p.substr(1, e.length), true, keys);
                return 1 + e.length;
            }
        }
        if (p.size() == 2 && !forced) return 0;
        keys.push_back(PC_KEY{{ESC, 0}, 1});
        return 1;
    }
    if (p[1] == '[' || p[1] == 'O') {
        EXTENT e = extent(p, 0, forced);
        if (e.length == 0) return 0;
        if (e.whole) {
            sequence(p.substr(0, e.length), false, keys);
            return e.length;
        }
        // Esc [ or Esc O with nothing after it is Alt and that character.
        if (e.length == 2) return 1 + character(1, true, forced, keys);
        add_unknown(keys);
        skipping_ = e.too_long;
        return e.length;
    }
    // Esc and a character: what the description names (the Linux console's
    // Shift-Tab is Esc Tab), else the character with Alt.
    NAMED_KEY named = names_(p.substr(0, 2));
    if (named.code > 0) {
        unsigned char out[2];
        add(keys, out, pc_key_bytes(true, named.code, named.name, false, out));
        return 2;
    }
    std::size_t used = character(1, true, forced, keys);
    if (used == 0) return 0;
    return 1 + used;
}

// One character from pending_[at], with Alt or without; 0 when it is not
// whole yet. A byte that is no character in the locale is dropped.
std::size_t KEY_DECODER::character(std::size_t at, bool alt, bool forced,
                                   std::vector<PC_KEY> &keys) {
    const std::string &p = pending_;
    unsigned char b = p[at], out[2];
    if (b < 0x80) {
        if (!alt && (b < 0x20 || b == 0x7F)) {
            // A control byte that the description names as a key is that key.
            NAMED_KEY named = names_(std::string(1, char(b)));
            if (named.code > 0) {
                add(keys, out, pc_key_bytes(true, named.code, named.name, false, out));
                return 1;
            }
        }
        add(keys, out, pc_key_bytes(false, b, nullptr, alt, out));
        return 1;
    }
    std::mbstate_t state{};
    wchar_t wc = 0;
    std::size_t n = std::mbrtowc(&wc, p.data() + at, p.size() - at, &state);
    if (n == std::size_t(-2)) return forced ? p.size() - at : 0;
    if (n == std::size_t(-1) || n == 0) return 1;
    add(keys, out, pc_key_bytes(false, int(wc), nullptr, alt, out));
    return n;
}

// A whole sequence: a report is dropped; a key with modifiers is taken by
// its form; a plain one is what the description names it where that is a PC
// key (the Linux console's description names CSI Z, Shift-Tab elsewhere, a
// key of no use), else what terminals send its form for; anything else is a
// key that no screen uses.
void KEY_DECODER::sequence(const std::string &bytes, bool alt, std::vector<PC_KEY> &keys) {
    if (report(bytes)) return;
    unsigned char out[2];
    int extra = alt ? MOD_ALT : 0;
    KEY key{};
    bool known = known_key(bytes, key);
    if (!known || key.modifiers == 0) {
        NAMED_KEY named = names_(bytes);
        int n =
            named.code > 0 ? pc_modified_key_bytes(true, named.code, named.name, extra, out) : 0;
        bool pc_key = n == 1 || (n == 2 && out[1] != PC_UNKNOWN_SCAN);
        if (named.code > 0 && (pc_key || !known)) {
            add(keys, out, n);
            return;
        }
    }
    int n = known
                ? pc_modified_key_bytes(key.is_code, key.code, nullptr, key.modifiers | extra, out)
                : 0;
    if (n == 0)
        add_unknown(keys);
    else
        add(keys, out, n);
}
