#pragma once
// The test side of the platform: scripted keys, a readable screen, recorded
// tones and the manual clock. Nothing here touches a terminal.
#include "base/events.h"
#include "term/screen.h"

#include <functional>
#include <string>
#include <vector>

// Manual clock, blank screen, no keys, no tones, no events.
void headless_start();

// Keys as the keyboard delivers them: plain bytes, or 0 and a scan code.
void headless_keys(const std::string &bytes);
inline std::string pc_ext(int scan) {
    return std::string(1, '\0') + char(scan);
}
namespace pc {
inline const std::string F1 = pc_ext(0x3B), F2 = pc_ext(0x3C), F3 = pc_ext(0x3D), F4 = pc_ext(0x3E),
                         F5 = pc_ext(0x3F), F6 = pc_ext(0x40), F10 = pc_ext(0x44),
                         UP = pc_ext(0x48), DOWN = pc_ext(0x50), LEFT = pc_ext(0x4B),
                         RIGHT = pc_ext(0x4D), PGUP = pc_ext(0x49), PGDN = pc_ext(0x51),
                         HOME = pc_ext(0x47), END = pc_ext(0x4F), INS = pc_ext(0x52),
                         DEL = pc_ext(0x53), SHIFT_TAB = pc_ext(0x0F), ESC = "\x1b", ENTER = "\r",
                         TAB = "\t", BKSP = "\b";
}

// Called when the program waits for a key and the script is empty: it may
// look at the screen and queue more keys. When it queues none (or there is
// none), the program gets Esc, so every screen unwinds; a program that
// keeps waiting after many of them is stopped as hung.
void headless_on_idle_key(std::function<void()> hook);

struct TONE {
    unsigned frequency;
    unsigned milliseconds;
};
// Every tone with its length. The test platform's speaker holds each tone for
// its length on the clock; headless_speaker_is_bell(true) makes it the
// terminal bell, as in the program (headless_start makes it timed again).
const std::vector<TONE> &headless_tones();
void headless_speaker_is_bell(bool bell);
void headless_clear_tones();
int headless_bells(); // bells rung by printing byte 7

// Screen read-back, 1-based absolute row and column.
std::string screen_text(int row, int col, int length); // code page 437 bytes
std::string screen_row(int row);                       // all 80 characters
int screen_attr(int row, int col);
