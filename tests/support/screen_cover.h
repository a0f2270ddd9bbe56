#pragma once
// Something for a window to cover: the whole screen in letters, so that a
// test can tell what a window left behind when it closed.
#include "term/conio.h"
#include "term/headless.h"

// Paints rows 1 to 24 and returns the screen as painted.
inline SCREEN_STATE cover_screen() {
    window(1, 1, 80, 24);
    for (int row = 1; row <= 24; ++row) {
        gotoxy(1, row);
        textattr(0x1E);
        for (int col = 1; col <= 80; ++col)
            putch('A' + (row + col) % 26);
    }
    return screen_state();
}
