/*
 * Puts events, clock, screen, keys and tones into a known state for a test, and reads cells back
 * by absolute position.
 */
#include "term/headless.h"
#include "term/conio.h"

void headless_keys_reset();
void sound_reset();

void headless_start() {
    events_reset();
    clock_set_manual(true);
    screen_reset();
    headless_keys_reset();
    sound_reset();
}

std::string screen_text(int row, int col, int length) {
    std::string out;
    // Text running past column 80 is cut, not wrapped.
    for (int c = col; c < col + length && c <= SCREEN_COLS; ++c)
        out += char(screen_state().cells[row - 1][c - 1].ch);
    return out;
}

std::string screen_row(int row) {
    return screen_text(row, 1, SCREEN_COLS);
}

int screen_attr(int row, int col) {
    return screen_state().cells[row - 1][col - 1].attr;
}
