#pragma once
// The translations between the PC and a curses terminal that need no
// terminal: how a console attribute looks, and which PC keyboard bytes a key
// that curses reports stands for.

struct CELL_LOOK {
    short fg, bg; // curses colour numbers; -1 when the terminal shows no colours
    bool bold, blink, reverse;
};

// colours: the terminal's number of colours, 0 when it has none or the user
// asked for none.
CELL_LOOK cell_look(unsigned char attr, int colours);

// Shift, Alt and Ctrl as terminals report them: xterm's modifier parameter
// less one, and the digit of curses names such as kUP5 less one.
enum : int { MOD_SHIFT = 1, MOD_ALT = 2, MOD_CTRL = 4 };

// A key as curses reports it: a character (is_code false) or a curses key
// code with its name from keyname(); alt when Esc came just before it, as
// terminals send Alt. Fills out with the PC keyboard bytes (a character byte,
// or 0 and a scan code) and returns how many; 0 when the key stands for
// nothing a PC keyboard delivers.
int pc_key_bytes(bool is_code, int code, const char *name, bool alt, unsigned char out[2]);

// The same with any of Shift, Alt and Ctrl. Ctrl and Alt give what a PC
// keyboard gives where the program knows it (Ctrl of a letter, Alt of a
// character, Ctrl and Alt of the cursor and editing keys); otherwise the key
// is taken as it is without them, as Shift is (Shift-Tab and Shift of a
// letter aside).
int pc_modified_key_bytes(bool is_code, int code, const char *name, int modifiers,
                          unsigned char out[2]);

// The scan code given for a key that a PC keyboard does not have.
enum { PC_UNKNOWN_SCAN = 0xFF };
