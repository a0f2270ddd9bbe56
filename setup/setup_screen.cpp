// The setup screen: the operator's security code, the programmer's I/O port,
// label printing and the four printers, edited in place in the texts of the
// window's fields and saved on leaving after a change.
#include "records/fixed_text.h"
#include "records/printer_info.h"
#include "setup/setup.h"
#include "ui/edit.h"
#include "ui/get_key.h"
#include "ui/utils.h"

#include <cstring>

namespace {

const int FIELDS = 15;
const int PRINTERS = 4;

// Each field's text is as wide as the record member it shows, so a copy
// between the two never cuts; they start filled with spaces.
char security_code_text[6] = "     ";
char io_port_text[5] = "    ";
char print_labels_text[4] = "   ";
struct PRINTER_TEXTS {
    char model[9];
    char port[5];
    char speed[5];
};
PRINTER_TEXTS printer_texts[PRINTERS] = {
    {"        ", "    ", "    "},
    {"        ", "    ", "    "},
    {"        ", "    ", "    "},
    {"        ", "    ", "    "},
};
static_assert(sizeof security_code_text == sizeof PRINTER_INFO::security_code);
static_assert(sizeof io_port_text == sizeof PRINTER_INFO::io_port);
static_assert(sizeof print_labels_text == sizeof PRINTER_INFO::printer_labels);
static_assert(sizeof PRINTER_TEXTS::model == sizeof PRINTER_ENTRY::model);
static_assert(sizeof PRINTER_TEXTS::port == sizeof PRINTER_ENTRY::port);
static_assert(sizeof PRINTER_TEXTS::speed == sizeof PRINTER_ENTRY::speed);

char security_code_label[] = "Security Code  [     ]";
char io_port_label[] = "     I/O Port  [    ]";
char print_labels_label[] = " Print Labels  [   ]";
char separator[] = "\xCC"
                   "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
                   "MODEL"
                   "\xCD\xCD\xCD\xCD\xCD\xCD"
                   "PORT"
                   "\xCD\xCD\xCD\xCD\xCD"
                   "SPEED"
                   "\xCD\xCD\xCD\xCD"
                   "\xB9";
static_assert(sizeof separator == 47 + 1); // the window's full width
char printer_1_label[] = "Printer 1 - [        ]   [    ]   [    ]";
char printer_2_label[] = "Printer 2 - [        ]   [    ]   [    ]";
char printer_3_label[] = "Printer 3 - [        ]   [    ]   [    ]";
char printer_4_label[] = "Printer 4 - [        ]   [    ]   [    ]";

ELEMENT menu3_lines[23] = {
    {1, 18, 0x0F, security_code_text, "3_1.hlp"},
    {2, 18, 0x0F, io_port_text, "3_2.hlp"},
    {3, 18, 0x0F, print_labels_text, "3_6.hlp"},
    {5, 15, 0x0F, printer_texts[0].model, "3_3.hlp"},
    {5, 28, 0x0F, printer_texts[0].port, "3_4.hlp"},
    {5, 37, 0x0F, printer_texts[0].speed, "3_7.hlp"},
    {6, 15, 0x0F, printer_texts[1].model, "3_3.hlp"},
    {6, 28, 0x0F, printer_texts[1].port, "3_4.hlp"},
    {6, 37, 0x0F, printer_texts[1].speed, "3_7.hlp"},
    {7, 15, 0x0F, printer_texts[2].model, "3_3.hlp"},
    {7, 28, 0x0F, printer_texts[2].port, "3_4.hlp"},
    {7, 37, 0x0F, printer_texts[2].speed, "3_7.hlp"},
    {8, 15, 0x0F, printer_texts[3].model, "3_3.hlp"},
    {8, 28, 0x0F, printer_texts[3].port, "3_4.hlp"},
    {8, 37, 0x0F, printer_texts[3].speed, "3_7.hlp"},
    {1, 2, 0x0F, security_code_label, nullptr},
    {2, 2, 0x0F, io_port_label, nullptr},
    {3, 2, 0x0F, print_labels_label, nullptr},
    {4, 0, 0x0F, separator, nullptr},
    {5, 2, 0x0F, printer_1_label, nullptr},
    {6, 2, 0x0F, printer_2_label, nullptr},
    {7, 2, 0x0F, printer_3_label, nullptr},
    {8, 2, 0x0F, printer_4_label, nullptr},
};

MENU menu3 = {.x1 = 7,
              .y1 = 17,
              .x2 = 16,
              .y2 = 63,
              .mode = 0x0F,
              .frame = 1,
              .title = "SETUP",
              .title_mode = 0x0E,
              .lines = menu3_lines,
              .size = 23,
              .pop_up_buffer = nullptr,
              .help_line = "[Arrow Keys] Change Fields  [Space] Toggle Selection  [ESC] Exit",
              .menu_help = "3.hlp"};

// Why the setup could not be saved, when the record layer has its own
// reason: a message line in yellow in a light red double frame over the
// middle of the setup window, until a key is pressed.
char message_text[36];
ELEMENT message_lines[1] = {{1, 3, 0x0E, message_text, nullptr}};
MENU message_window = {.x1 = 10,
                       .y1 = 20,
                       .x2 = 12,
                       .y2 = 60,
                       .mode = 0x0C,
                       .frame = 1,
                       .title = "",
                       .title_mode = 0x0C,
                       .lines = message_lines,
                       .size = 1,
                       .pop_up_buffer = nullptr,
                       .help_line = "Any Key To Exit",
                       .menu_help = "3.hlp"};

// The tone of the failed save has sounded.
void tell_failed_save() {
    const RECORD_SAVE &save = last_printer_save();
    const char *text = save.changed      ? "Setup Changed On Disk !"
                       : save.unreadable ? "Setup File Unreadable !"
                                         : nullptr;
    if (!text) return;
    copy_fixed(message_text, sizeof message_text, text);
    show_menu(&message_window);
    get_key();
    pop_menu(&message_window);
}

const int8u SETUP_UP_MAP[FIELDS] = {12, 0, 1, 2, 2, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const int8u SETUP_DOWN_MAP[FIELDS] = {1, 2, 3, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0, 0, 0};

// The last save of the setup failed: printer_info holds changes that the
// file does not, and the next visit starts from them so that leaving tries
// the save again.
bool setup_unsaved = false;

// The record member that a field shows, with its width.
struct MEMBER {
    char *text;
    std::size_t width;
};

MEMBER member_of(int field) {
    PRINTER_INFO &p = printer_info;
    switch (field) {
    case 0: return {p.security_code, sizeof p.security_code};
    case 1: return {p.io_port, sizeof p.io_port};
    case 2: return {p.printer_labels, sizeof p.printer_labels};
    }
    PRINTER_ENTRY &e = p.info[(field - 3) / 3];
    switch ((field - 3) % 3) {
    case 0: return {e.model, sizeof e.model};
    case 1: return {e.port, sizeof e.port};
    default: return {e.speed, sizeof e.speed};
    }
}

// Each field's editor: the security code takes digits, the others step
// through their lists (I/O port, print labels, then model, port and speed
// of each printer in turn).
void edit_field(int field, int8u *edit, char *text, int8u k) {
    if (field == 0) {
        edit_number(edit, text, k, 0, 99999, "%05ld");
    } else if (field == 1) {
        scroll_list(text, k, IO_PORT_LIST, 2);
    } else if (field == 2) {
        scroll_list(text, k, PRINT_LIST, 2);
    } else if ((field - 3) % 3 == 0) {
        scroll_list(text, k, MODEL_LIST, 2);
    } else if ((field - 3) % 3 == 1) {
        scroll_list(text, k, PORT_LIST, 4);
    } else {
        scroll_list(text, k, SPEED_LIST, 4);
    }
}

} // namespace

void get_printer_info() {
    for (int field = 0; field < FIELDS; ++field) {
        MEMBER m = member_of(field);
        // The rest of the buffer NUL bytes as in every stored record field.
        copy_fixed(menu3_lines[field].text, m.width, m.text, 0, FIXED_NUL_FILL);
    }
}

void put_printer_info() {
    for (int field = 0; field < FIELDS; ++field) {
        MEMBER m = member_of(field);
        copy_fixed(m.text, m.width, menu3_lines[field].text, 0, FIXED_NUL_FILL);
    }
}

void edit_printer() {
    int8 selection;
    int8u k;
    int8u edit;
    char *text;

    DATA_STATUS = 0;
    edit = 0;
    selection = 0;
    if (setup_unsaved) {
        DATA_STATUS = 1;
    } else {
        read_printer();
    }
    get_printer_info();
    show_menu(&menu3);
    for (int field = 0; field < FIELDS; ++field)
        show_line(&menu3, &menu3_lines[field], 0);

    for (;;) {
        show_line(&menu3, &menu3_lines[selection], 1);
        text = menu3_lines[selection].text;
        k = int8u(get_key());
        show_line(&menu3, &menu3_lines[selection], 0);
        switch (k) {
        case KEY_ENTER_CODE: edit = 0; break;
        case KEY_ESC_CODE:
            if (DATA_STATUS != 0) {
                put_printer_info();
                setup_unsaved = !write_printer();
                if (!setup_unsaved) DATA_STATUS = 0;
                tell_failed_save();
                // Another program's setup now stands in the file: the next
                // visit starts from it, not from changes that would replace
                // it unseen.
                if (last_printer_save().changed) setup_unsaved = false;
            }
            pop_menu(&menu3);
            return;
        case F1: run_help(menu3.menu_help); break;
        case F2: run_topic_help(&menu3, selection); break;
        case UP: selection = int8(SETUP_UP_MAP[selection]); break;
        case DOWN: selection = int8(SETUP_DOWN_MAP[selection]); break;
        case LEFT:
            if (--selection < 0) selection = FIELDS - 1;
            break;
        case RIGHT:
            if (++selection > FIELDS - 1) selection = 0;
            break;
        default: edit_field(selection, &edit, text, k);
        }
    }
}
