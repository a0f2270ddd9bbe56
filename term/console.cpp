// DOS console behaviour over a plain array of cells.
#include "term/conio.h"
#include "term/screen.h"
#include "term/sound_bell.h"

#include <cstdio>
#include <cstring>

namespace {

// The cursor here is absolute, while gotoxy, wherex and wherey speak in window coordinates and
// convert through win_left and win_top.
SCREEN_STATE scr;
int attr = 0x07;
int win_left = 1, win_top = 1, win_right = SCREEN_COLS, win_bottom = SCREEN_ROWS;

// The terminal skips a frame whose generation it has already drawn, so a change made without this
// call could stay unseen. The helpers below leave the call to their callers.
void changed() {
    ++scr.generation;
}

// Blanks take the current attribute, so clearing also paints its background colour.
void blank_row(int row, int left, int right) {
    for (int c = left; c <= right; ++c)
        scr.cells[row - 1][c - 1] = CELL{' ', (unsigned char)attr};
}

void scroll_window_up() {
    // Going downwards, each row is copied before it is overwritten; columns outside the window
    // stay put.
    for (int r = win_top; r < win_bottom; ++r)
        std::memcpy(&scr.cells[r - 1][win_left - 1], &scr.cells[r][win_left - 1],
                    sizeof(CELL) * (win_right - win_left + 1));
    blank_row(win_bottom, win_left, win_right);
}

// The column is kept: only \r or a wrap goes back to the left edge.
void line_feed() {
    if (scr.cursor_row < win_bottom)
        ++scr.cursor_row;
    else
        scroll_window_up();
}

bool rect_ok(int left, int top, int right, int bottom) {
    return left >= 1 && top >= 1 && right <= SCREEN_COLS && bottom <= SCREEN_ROWS &&
           left <= right && top <= bottom;
}

} // namespace

const SCREEN_STATE &screen_state() {
    return scr;
}

void screen_reset() {
    // Set before the rows are blanked, because blank_row fills with it.
    attr = 0x07;
    win_left = 1, win_top = 1, win_right = SCREEN_COLS, win_bottom = SCREEN_ROWS;
    for (int r = 1; r <= SCREEN_ROWS; ++r)
        blank_row(r, 1, SCREEN_COLS);
    scr.cursor_col = 1;
    scr.cursor_row = 1;
    scr.cursor_shape = NORMALCURSOR;
    changed();
}

void textattr(int a) {
    attr = a & 0xFF;
}

void window(int left, int top, int right, int bottom) {
    if (!rect_ok(left, top, right, bottom)) return;
    win_left = left, win_top = top, win_right = right, win_bottom = bottom;
    scr.cursor_col = left;
    scr.cursor_row = top;
    changed();
}

void clrscr() {
    for (int r = win_top; r <= win_bottom; ++r)
        blank_row(r, win_left, win_right);
    scr.cursor_col = win_left;
    scr.cursor_row = win_top;
    changed();
}

void delline() {
    // On the window's last row nothing moves up and that row is only blanked.
    for (int r = scr.cursor_row; r < win_bottom; ++r)
        std::memcpy(&scr.cells[r - 1][win_left - 1], &scr.cells[r][win_left - 1],
                    sizeof(CELL) * (win_right - win_left + 1));
    blank_row(win_bottom, win_left, win_right);
    changed();
}

void gotoxy(int x, int y) {
    // With window(10, 5, 40, 20), gotoxy(3, 2) gives column 12, row 6.
    int col = win_left + x - 1, row = win_top + y - 1;
    if (x < 1 || y < 1 || col > win_right || row > win_bottom) return;
    scr.cursor_col = col;
    scr.cursor_row = row;
    changed();
}

int wherex() {
    return scr.cursor_col - win_left + 1;
}
int wherey() {
    return scr.cursor_row - win_top + 1;
}

void putch(int c) {
    c &= 0xFF;
    switch (c) {
    // Returns without changed(), as no cell or cursor moved.
    case '\a': bell_ring(); return;
    case '\b':
        // Moves without erasing, and stops at the window's left edge.
        if (scr.cursor_col > win_left) --scr.cursor_col;
        break;
    case '\r': scr.cursor_col = win_left; break;
    case '\n': line_feed(); break;
    default:
        scr.cells[scr.cursor_row - 1][scr.cursor_col - 1] =
            CELL{(unsigned char)c, (unsigned char)attr};
        // The wrap comes at once, not with the next character: a character put in the window's
        // bottom right corner scrolls the window immediately.
        if (++scr.cursor_col > win_right) {
            scr.cursor_col = win_left;
            line_feed();
        }
    }
    changed();
}

void cputs(const char *s) {
    while (*s)
        putch((unsigned char)*s++);
}

int gettext(int left, int top, int right, int bottom, void *dest) {
    // Absolute coordinates, whatever the window. The caller's buffer needs two bytes per cell,
    // 4000 for the full screen.
    if (!rect_ok(left, top, right, bottom)) return 0;
    auto *out = static_cast<unsigned char *>(dest);
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) {
            *out++ = scr.cells[r - 1][c - 1].ch;
            *out++ = scr.cells[r - 1][c - 1].attr;
        }
    return 1;
}

int puttext(int left, int top, int right, int bottom, const void *source) {
    if (!rect_ok(left, top, right, bottom)) return 0;
    auto *in = static_cast<const unsigned char *>(source);
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) {
            // Bytes such as 7 or 10 are stored as characters here, not acted on as in putch, and
            // the cursor stays.
            scr.cells[r - 1][c - 1] = CELL{in[0], in[1]};
            in += 2;
        }
    changed();
    return 1;
}

void setcursortype(int shape) {
    scr.cursor_shape = shape;
    changed();
}

namespace {
// Static storage starts zeroed, which would leave the cursor at 0,0, outside the 1-based range.
struct ScreenAtLoad {
    ScreenAtLoad() { screen_reset(); }
} screen_at_load;
} // namespace
