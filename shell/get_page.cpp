// The pager model selector. The VEM is the one model offered, so the
// highlight never moves and Enter always stores ZAN_VEM.
#include "shell/get_page.h"
#include "shell/pager.h"
#include "ui/get_key.h"
#include "ui/utils.h"

pagers PAGER = ZAN_VEM;

namespace {

char vem_item[] = "VEM";

ELEMENT menu2_lines[1] = {
    {1, 2, 0x0F, vem_item, "1.hlp"},
};

MENU menu2 = {.x1 = 3,
              .y1 = 3,
              .x2 = 6,
              .y2 = 13,
              .mode = 0x0F,
              .frame = 0,
              .title = "",
              .title_mode = 0x0E,
              .lines = menu2_lines,
              .size = 1,
              .pop_up_buffer = nullptr,
              .help_line = "Use Arrows To Select Pager.",
              .menu_help = "1.hlp"};

} // namespace

int get_pager() {
    int8 selection;
    int8u k;

    selection = 0;
    show_menu(&menu2);
    for (;;) {
        // Drawn with 1 while the key is awaited and redrawn with 0 before the key is acted on, so
        // a move never leaves an old line highlighted.
        show_line(&menu2, &menu2_lines[selection], 1);
        k = int8u(get_key());
        show_line(&menu2, &menu2_lines[selection], 0);
        switch (k) {
        case KEY_ENTER_CODE:
            if (selection == 0) {
                PAGER = ZAN_VEM;
            } else if (selection == 1) {
                PAGER = ZAN_QK;
            }
            // Enter and Esc both pop the menu before returning, so the one show_menu above is
            // matched by one pop_menu on either way out.
            pop_menu(&menu2);
            return 0;
        case KEY_ESC_CODE: pop_menu(&menu2); return 0;
        case F1: run_help(menu2.menu_help); break;
        case F2: run_topic_help(&menu2, selection); break;
        case UP:
        case LEFT:
            // Both directions clamp to 0: Up takes 0 to -1 and back to 0, Down takes 0 to 1 and
            // back to 0, so menu2_lines[selection] stays within its single element.
            if (--selection < 0) selection = 0;
            break;
        case DOWN:
        case RIGHT:
            if (++selection > 0) selection = 0;
            break;
        default: alert(0);
        }
    }
}
