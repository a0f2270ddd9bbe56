/*
 * Waits for a key and turns the console's one-byte or two-byte sequence into a single code,
 * looking extended keys up by scan code.
 */
#include "ui/get_key.h"
#include "base/events.h"
#include "term/conio.h"

// Scan codes of the extended keys that the screens use, and their key codes.
const SCAN_ENTRY SCAN_CODES[21] = {
    {0x0F, SHIFT_TAB}, {0x3B, F1},     {0x3C, F2},    {0x3D, F3},   {0x3E, F4},   {0x3F, F5},
    {0x40, F6},        {0x41, F7},     {0x42, F8},    {0x43, F9},   {0x44, F10},  {0x48, UP},
    {0x50, DOWN},      {0x4B, LEFT},   {0x4D, RIGHT}, {0x51, PGDN}, {0x49, PGUP}, {0x47, HOME},
    {0x52, INSERT},    {0x53, INSERT}, {0x4F, END},
};

int16u get_key() {
    while (!kbhit())
        idle();
    int8u byte = getch();
    if (byte != 0) return byte == 9 ? int16u(TAB) : int16u(byte);
    // Left unread, the scan code would reach the next call as a typed character.
    int8u scan = getch();
    for (const SCAN_ENTRY &entry : SCAN_CODES)
        if (entry.scan == scan) return entry.code;
    // An unlisted extended key gives 0, which edit_text refuses.
    return 0;
}
