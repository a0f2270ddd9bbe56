#pragma once
// The console's cells as the renderer and the tests read them.
enum { SCREEN_COLS = 80, SCREEN_ROWS = 25 };
enum { NOCURSOR = 0, SOLIDCURSOR = 1, NORMALCURSOR = 2 }; // cursor shapes

struct CELL {
    unsigned char ch;
    unsigned char attr;
};

struct SCREEN_STATE {
    CELL cells[SCREEN_ROWS][SCREEN_COLS]; // [row - 1][column - 1]
    int cursor_col;                       // absolute, 1-based
    int cursor_row;
    int cursor_shape;
    unsigned long generation; // counts changes, so a renderer knows when to draw
};

const SCREEN_STATE &screen_state();
void screen_reset(); // blank screen in attribute 0x07, full window, normal cursor
