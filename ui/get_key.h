#pragma once
// One 8-bit code per key, so every screen switches on a single value.
#include "base/types.h"

enum : int8u {
    KEY_BACKSPACE_CODE = 8,
    KEY_ENTER_CODE = 13,
    KEY_ESC_CODE = 27,
    KEY_SPACE_CODE = 32,
    F1 = 128,
    F2 = 129,
    F3 = 130,
    F4 = 131,
    F5 = 132,
    F6 = 133,
    F7 = 134,
    F8 = 135,
    F9 = 136,
    F10 = 137,
    UP = 138,
    DOWN = 139,
    LEFT = 140,
    RIGHT = 141,
    PGDN = 142,
    PGUP = 143,
    HOME = 144,
    INSERT = 145, // Insert and Delete: the key that resets a field
    TAB = 146,
    SHIFT_TAB = 147,
    END = 148,
};

struct SCAN_ENTRY {
    int8u scan;
    int8u code;
};
extern const SCAN_ENTRY SCAN_CODES[21];

int16u get_key();
