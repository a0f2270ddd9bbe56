#pragma once
// The bytes a terminal sends for keys, read as the keys of a PC keyboard. A
// key is a character in the locale's encoding, a control byte, or a control
// sequence: Esc and a character (Alt and that character), CSI (Esc [,
// parameter bytes 0x30-0x3F, intermediate bytes 0x20-0x2F, a final byte
// 0x40-0x7E) or SS3 (Esc O and a byte).
//
// A sequence is taken whole, always. The cursor, editing and function keys
// that xterm, rxvt, the Linux console, tmux, kitty and mintty send, with
// their Shift, Alt and Ctrl, are known whatever the terminal description
// says; a sequence without modifiers that the description names is the key
// it names; any other sequence is one key that no screen uses, so it sounds
// the refusal tone once and never types characters. Mouse and focus reports
// are no keys at all.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// What a PC keyboard delivers for one key: a character byte (length 1), or 0
// and a scan code (length 2).
struct PC_KEY {
    unsigned char bytes[2];
    int length;
};

// The curses key code, and its name from keyname(), that the terminal
// description gives a sequence of bytes; code 0 when it gives none.
struct NAMED_KEY {
    int code;
    const char *name;
};
using KEY_NAMES = std::function<NAMED_KEY(const std::string &bytes)>;

// The names of the current curses screen, whose keypad is on.
NAMED_KEY curses_key_name(const std::string &bytes);

class KEY_DECODER {
  public:
    explicit KEY_DECODER(KEY_NAMES names) : names_(std::move(names)) {}

    // Bytes from the terminal; the keys they complete are added to keys.
    void take(const char *bytes, std::size_t length, std::vector<PC_KEY> &keys);
    // The bytes taken end in something more bytes may complete: an Esc, a
    // sequence or a character begun.
    bool waiting() const { return !pending_.empty() || skipping_; }
    // Nothing more came in time: what waits is a key on its own, a lone Esc,
    // Alt and [ or O, or a sequence cut short.
    void time_out(std::vector<PC_KEY> &keys);

  private:
    std::size_t decode(bool forced, std::vector<PC_KEY> &keys);
    std::size_t character(std::size_t at, bool alt, bool forced, std::vector<PC_KEY> &keys);
    void sequence(const std::string &bytes, bool alt, std::vector<PC_KEY> &keys);

    KEY_NAMES names_;
    std::string pending_;   // bytes that do not make a whole key yet
    bool skipping_ = false; // in the rest of a sequence too long to keep
};
