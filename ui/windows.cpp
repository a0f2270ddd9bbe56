// Windows drawn from static descriptors. Each open window saves everything
// from its top row down to the key-help row, so closing windows newest first
// brings back every layer exactly.
#include "term/conio.h"
#include "ui/utils.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

const int HELP_ROW = 24;
const int SAVE_BUFFER_SIZE = 4096;

int16u saved_x;
int16u saved_y;
int8u *saved_screen;

void full_text_window() {
    window(1, 1, 80, 24);
}

void draw_frame(const MENU *menu) {
    int8u tl, tr, bl, br, horizontal, vertical;
    if (menu->frame == 0) {
        tl = 0xDA, tr = 0xBF, bl = 0xC0, br = 0xD9, horizontal = 0xC4, vertical = 0xB3;
    } else if (menu->frame == 1) {
        tl = 0xC9, tr = 0xBB, bl = 0xC8, br = 0xBC, horizontal = 0xCD, vertical = 0xBA;
    } else {
        return;
    }
    gotoxy(menu->y1, menu->x1);
    putch(tl);
    for (int col = menu->y1 + 1; col < menu->y2; ++col)
        putch(horizontal);
    putch(tr);
    for (int row = menu->x1 + 1; row < menu->x2; ++row) {
        gotoxy(menu->y1, row);
        putch(vertical);
        gotoxy(menu->y2, row);
        putch(vertical);
    }
    gotoxy(menu->y1, menu->x2);
    putch(bl);
    for (int col = menu->y1 + 1; col < menu->y2; ++col)
        putch(horizontal);
    putch(br);
}

} // namespace

void show_menu(MENU *menu) {
    // A window must not be opened twice: the first buffer would be lost.
    if (menu->pop_up_buffer) pop_menu(menu);
    menu->pop_up_buffer = static_cast<int8u *>(std::malloc(SAVE_BUFFER_SIZE));
    // Without a buffer the window is still drawn; closing it then leaves
    // the screen as it is.
    if (menu->pop_up_buffer) gettext(1, menu->x1, 80, HELP_ROW, menu->pop_up_buffer);

    show_help_line(menu->help_line);

    textattr(menu->mode);
    draw_frame(menu);
    clear_menu(menu);
    for (int i = 0; i < menu->size; ++i)
        show_line(menu, &menu->lines[i], 0);
    if (menu->title) {
        gotoxy(menu->y1 + (menu->y2 - menu->y1) / 2 - int(std::strlen(menu->title)) / 2, menu->x1);
        textattr(menu->title_mode);
        cputs(menu->title);
    }
    textattr(0x0F);
}

void show_help_line(const char *text) {
    int length = text ? int(std::strlen(text)) : 0;
    gotoxy(40 - length / 2, HELP_ROW);
    delline();
    textattr(0x0F);
    if (text) cputs(text);
}

int print_cells(int col, int row, const char *text, int width, int8u attr) {
    int length = std::min(int(std::strlen(text)), std::min(width, 80 - col + 1));
    if (length <= 0) return 0;
    int8u cells[2 * 80];
    for (int i = 0; i < length; ++i) {
        cells[2 * i] = int8u(text[i]);
        cells[2 * i + 1] = attr;
    }
    puttext(col, row, col + length - 1, row, cells);
    return length;
}

void show_line(MENU *menu, ELEMENT *line, int8u status) {
    int col = menu->y1 + line->y, row = menu->x1 + line->x;
    int8u attr = status == 0 ? line->mode : highlight_of(line->mode);
    textattr(attr);
    // A field may hold bytes read from a pager: each is drawn as its
    // character, and none rings, moves the cursor or scrolls.
    int length = print_cells(col, row, line->text, 80, attr);
    // The cursor stands after the text, where a field's Backspace wipes.
    gotoxy(std::min(col + length, 80), row);
    setcursortype(line->text[0] == 0 ? SOLIDCURSOR : NOCURSOR);
}

void clear_menu(MENU *menu) {
    textattr(menu->mode);
    window(menu->y1 + 1, menu->x1 + 1, menu->y2 - 1, menu->x2 - 1);
    clrscr();
    full_text_window();
}

void pop_menu(MENU *menu) {
    // Setting the text window homes the cursor; closing a window leaves it
    // where it stood.
    int x = wherex(), y = wherey();
    full_text_window();
    gotoxy(x, y);
    if (!menu->pop_up_buffer) return;
    puttext(1, menu->x1, 80, HELP_ROW, menu->pop_up_buffer);
    std::free(menu->pop_up_buffer);
    menu->pop_up_buffer = nullptr;
}

void screen_save(int8u state) {
    if (state == 1) {
        if (saved_screen) return; // one saved screen at a time
        saved_x = int16u(wherex());
        saved_y = int16u(wherey());
        saved_screen = static_cast<int8u *>(std::malloc(SAVE_BUFFER_SIZE));
        if (!saved_screen) return;
        gettext(1, 1, 80, HELP_ROW, saved_screen);
        clrscr();
    } else {
        if (!saved_screen) return;
        puttext(1, 1, 80, HELP_ROW, saved_screen);
        gotoxy(saved_x, saved_y);
        std::free(saved_screen);
        saved_screen = nullptr;
    }
}
