#pragma once
// Tones, windows drawn from static descriptors, field editors, the file-name
// prompt and the help viewer.
#include "base/types.h"
#include "ui/alert.h"

// One line of a window. x is a row offset from the window's top frame row,
// y a column offset from its left frame column.
struct ELEMENT {
    int8u x;
    int8u y;
    int8u mode;
    char *text;
    const char *topic_help;
};

// One window. x1/x2 are rows, y1/y2 columns, all on the frame.
struct MENU {
    int8u x1;
    int8u y1;
    int8u x2;
    int8u y2;
    int8u mode;
    int8u frame;
    const char *title;
    int8u title_mode;
    ELEMENT *lines;
    int16u size;
    int8u *pop_up_buffer;
    const char *help_line;
    const char *menu_help;
};

void show_menu(MENU *menu);
// The key-help row, row 24: text centred in white on black, the rest of the
// row cleared; none leaves it empty. Every window shows its help line so.
void show_help_line(const char *text);
// Puts at most width characters of text at col, row in attribute attr, each
// byte as its character (none rings, moves the cursor or scrolls), cut at the
// screen's right edge. Returns how many it put.
int print_cells(int col, int row, const char *text, int width, int8u attr);
void show_line(MENU *menu, ELEMENT *line, int8u status);
void clear_menu(MENU *menu);
void pop_menu(MENU *menu);
void screen_save(int8u state);

// Attribute with foreground and background exchanged, brightness and blink dropped.
inline int8u highlight_of(int8u attr) {
    return ((attr >> 4) & 7) | ((attr & 7) << 4);
}

// Help viewer.
void run_help(const char *user_help_file);
void run_topic_help(MENU *menu, int16 selection);
int8u show_page(MENU *menu, const char *name, int16u line);
extern MENU help;
