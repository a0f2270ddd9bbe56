// Program entry: start-up, the splash window, the main menu and shutdown.
#include "shell/pager.h"
#include "pager/edit.h"
#include "setup/setup.h"
#include "term/conio.h"
#include "ui/get_key.h"
#include "ui/title.h"
#include "ui/utils.h"

#include <cstring>

namespace {

void leave(int8u *reason_to_exit);

char edit_item[] = "Edit";
char setup_item[] = "Setup";
char quit_item[] = "Quit";
// Room for 80 characters, one for each column of menu1 (y1 = 1 to y2 = 80), and the terminating
// zero.
char separator[81] =
    "\xC3"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xB4";

char splash_name[] = "Norvak Programming Software";
char splash_notice_1[] = "Copyright (C) 1994 Norvak Paging Co"; // 35 wide
char splash_notice_2[] = "All rights reserved.";                // 20 wide

// pager_main's selection relies on this order: 0 edits, 1 sets up, 2 quits. The separator comes
// last, so it is drawn with the menu but the highlight never reaches it.
ELEMENT menu1_lines[4] = {
    {1, 3, 0x0F, edit_item, "2.hlp"},
    {1, 10, 0x0F, setup_item, "3.hlp"},
    {1, 70, 0x0F, quit_item, "4.hlp"},
    {2, 0, 0x0F, separator, nullptr},
};

MENU menu1 = {.x1 = 1,
              .y1 = 1,
              .x2 = 23,
              .y2 = 80,
              .mode = 0x0F,
              .frame = 0,
              .title = PROGRAM_TITLE,
              .title_mode = 0x0C,
              .lines = menu1_lines,
              .size = 4,
              .pop_up_buffer = nullptr,
              .help_line = "[F1] Help  [F2] Topic Help  [ESC] Quit",
              .menu_help = "0.hlp"};

// The second number centres each text in the window's 39 columns (21 to 59): (39 - 27) / 2 = 6,
// (39 - 35) / 2 = 2, and (39 - 20) / 2 = 9, rounded down.
ELEMENT menu2_lines[3] = {
    {2, 6, 0x0C, splash_name, nullptr},
    {3, 2, 0x0C, splash_notice_1, nullptr},
    {4, 9, 0x0C, splash_notice_2, nullptr},
};

MENU menu2 = {.x1 = 6,
              .y1 = 21,
              .x2 = 12,
              .y2 = 59,
              .mode = 0x0F,
              .frame = 0,
              .title = "",
              .title_mode = 0x0E,
              .lines = menu2_lines,
              .size = 3,
              .pop_up_buffer = nullptr,
              .help_line = "Any Key to continue.",
              .menu_help = ""};

// Leaving the main menu, by Quit or by Esc.
void leave(int8u *reason_to_exit) {
    // Undoes what pager_main set up: the menu is popped and the cursor it hid is shown again; the
    // flag then ends its loop at the next test.
    pop_menu(&menu1);
    setcursortype(NORMALCURSOR);
    *reason_to_exit = 1;
}

} // namespace

// Constants at namespace scope are local to their file by default; the extern declarations in
// shell/pager.h are what let tests link to these.
MENU *const MAIN_MENU = &menu1;
MENU *const SPLASH_WINDOW = &menu2;
ELEMENT *const MAIN_MENU_LINES = menu1_lines;

int pager_main() {
    int16 selection;
    int8u k;
    int8u REASON_TO_EXIT;

    clrscr();
    REASON_TO_EXIT = 0;
    std::memset(&pager_info, 0, sizeof pager_info);
    read_pager_ahead("default");
    read_printer();
    std::strcpy(file_name, "default");
    read_pager(file_name);

    show_menu(&menu1);
    selection = 0;
    setcursortype(NOCURSOR);
    // The splash goes up over the main menu, so popping it uncovers a menu already drawn. The key
    // that closes it is discarded and does not act on the menu.
    show_menu(&menu2);
    get_key();
    pop_menu(&menu2);

    while (REASON_TO_EXIT == 0) {
        show_line(&menu1, &menu1_lines[selection], 1);
        k = int8u(get_key());
        show_line(&menu1, &menu1_lines[selection], 0);
        switch (k) {
        case KEY_ENTER_CODE:
            if (selection == 0) {
                edit_pager();
            } else if (selection == 1) {
                edit_printer();
            } else {
                leave(&REASON_TO_EXIT);
            }
            break;
        case KEY_ESC_CODE: leave(&REASON_TO_EXIT); break;
        case F1: run_help(menu1.menu_help); break;
        case F2: run_topic_help(&menu1, selection); break;
        case UP:
        case RIGHT:
            // Wraps over the three items only: 2 goes on to 0 here, and 0 goes back to 2 below.
            if (++selection > 2) selection = 0;
            break;
        case DOWN:
        case LEFT:
            if (--selection < 0) selection = 2;
            break;
        default: alert(0);
        }
    }

    clrscr();
    nosound();
    return 0;
}
