// The read and program commands of the editor form, with the small message
// window in which they tell what runs and what failed.
#include "base/events.h"
#include "base/host.h"
#include "files/shared_log.h"
#include "image/convert.h"
#include "image/vem.h"
#include "labels/label.h"
#include "link/vem_io.h"
#include "pager/edit.h"
#include "records/fixed_text.h"
#include "records/printer_info.h"
#include "register/register_log.h"
#include "serial/serial.h"
#include "term/conio.h"
#include "ui/get_key.h"
#include "ui/utils.h"

#include <cstring>
#include <string>

namespace {

// The message window: one line in yellow, on row 6 from column 18, in a
// double frame of light red from row 5, column 15 to row 7, column 55.
const int MESSAGE_WIDTH = 35;

char menu1_text[MESSAGE_WIDTH + 1] = "                                   ";
// Under a programming that failed once the programmer had answered: the
// pager may hold part of the new configuration.
const char partly_text[] = "Pager Partly Set ? Program Again !";
static_assert(sizeof partly_text <= MESSAGE_WIDTH + 1);
// The second line of a failure: that, or why the port could not be had.
char second_text[MESSAGE_WIDTH + 1] = "";

ELEMENT menu1_lines[2] = {
    {1, 3, 0x0E, menu1_text, nullptr},
    {2, 3, 0x0E, second_text, nullptr},
};

MENU menu1 = {5, 15, 7, 55, 0x0C, 1, "", 0x0C, menu1_lines, 1, nullptr, "Any Key To Exit", "2.hlp"};
// The same window a row taller, with both lines.
MENU two_line_window = {
    5, 15, 8, 55, 0x0C, 1, "", 0x0C, menu1_lines, 2, nullptr, "Any Key To Exit", "2.hlp"};

void set_message(const char *text) {
    copy_fixed(menu1_text, sizeof menu1_text, text);
}

// Where the message line stands on the screen.
int message_row() {
    return menu1.x1 + menu1_lines[0].x;
}
int message_column() {
    return menu1.y1 + menu1_lines[0].y;
}

// The progress bar: after the message and a space, to the end of the
// message line, in the line's colours; a full block for each share moved.
const int8u BAR_DONE = 0xDB, BAR_TO_GO = 0xB0;
int bar_drawn = -1; // blocks shown full; -1 before the first report
// Bytes the exchange has moved so far: none while the programmer has not
// answered, so nothing can have reached the pager.
int16u exchange_moved = 0;

void show_progress(int16u moved, int16u total) {
    exchange_moved = moved;
    int first = message_column() + int(std::strlen(menu1_text)) + 1;
    int width = message_column() + MESSAGE_WIDTH - first;
    if (width <= 0 || total == 0) return;
    int done = int(long(moved) * width / total);
    if (done == bar_drawn) return; // the screen already shows it
    bar_drawn = done;
    gotoxy(first, message_row());
    textattr(menu1_lines[0].mode);
    for (int i = 0; i < width; ++i)
        putch(i < done ? BAR_DONE : BAR_TO_GO);
    textattr(0x0F);
}

// One exchange with its progress shown under the open message window.
int16 run_exchange(int16 (*exchange)(int8u *, int16u), int8u port) {
    bar_drawn = -1;
    exchange_moved = 0;
    set_vem_progress(show_progress);
    int16 result = exchange(data, port);
    set_vem_progress(nullptr);
    return result;
}

// A failed exchange, after its running message has gone: its text in the
// window, the tone, and the window stays until a key is pressed. A key that
// ended the exchange, or was waiting before it, has done its work by ending
// it and is taken, so the message is not closed unread. A programming that
// the programmer had begun to answer may have left part of the
// configuration in the pager: the window says so on a second line.
//
// A port that could not be had at all gives its reason there instead, in
// the words of `norvak ports`: nothing was on the line to answer.
void show_failure(int16 result, bool partly, int8u port) {
    if (kbhit()) get_key();
    std::string problem = result == VEM_PORT_NOT_RESPONDING ? serial_open_problem(port - 1) : "";
    std::size_t reason = problem.find("): ");
    if (reason != std::string::npos) problem.erase(0, reason + 3);
    alert(0);
    tell_message(error_defs[result], partly ? partly_text : problem.c_str());
}

// A log that cannot be written stops nothing: the tone tells it at once and
// the reason comes when the program ends.
void tell_log_unwritten(int error) {
    alert(0);
    std::string file = LOG_FILE;
    for (char &c : file)
        if (c == '\\') c = '/';
    host_tell_at_exit(file + " could not be written (" + append_problem(error) +
                      "); reads, programmings and labels of this session are missing from it");
}

// The exchange's line in the programming log, for the record on the form.
void log_exchange(const char *operation, int16 result) {
    PAGER_INFO config;
    LOG_ENTRY entry;
    entry.operation = operation;
    entry.record = file_name;
    entry.result = result;
    bool read = std::strcmp(operation, "read") == 0;
    // What the pager holds now, or what the programming sent; a failed read
    // tells nothing of the pager. Only a read brings the pager's own bytes.
    if (result == VEM_SUCCESS || !read) {
        std::memset(&config, 0, sizeof config);
        data_to_pager_info(data, config);
        entry.config = &config;
    }
    if (result == VEM_SUCCESS && read) entry.image = data;
    if (int error = append_log(entry)) tell_log_unwritten(error);
}

// The label of the pager just programmed, when the setup asks for labels,
// on printer 1. A label that does not come out undoes nothing: the tone
// tells it at once and the reason comes when the program ends.
std::string label_problem;
void print_form_label(int8u port) {
    label_problem.clear();
    if (!labels_wanted(printer_info)) return;
    set_message("Printing Label ...");
    show_menu(&menu1);
    // The printing waits outside the program's waiting points (a queue's
    // answers, a device draining): the window is drawn before it does.
    run_sleep_hooks();
    LABEL_INFO label;
    label.record = file_name;
    label.pager = &pager_info;
    label.date = host_time_text("%Y-%m-%d");
    LABEL_PRINTED printed = print_and_log_label(label, printer_info, port);
    pop_menu(&menu1);
    if (printed.log_error) tell_log_unwritten(printed.log_error);
    if (printed.printed) return;
    label_problem = printed.problem;
    alert(0);
    host_tell_at_exit("the label of " + std::string(file_name) +
                      " was not printed, the pager is programmed: " + label_problem);
}

} // namespace

int8u io_port_number(const char *io_port) {
    static const char *const NAMES[4] = {"COM1", "COM2", "COM3", "COM4"};
    for (int8u i = 0; i < 4; ++i)
        if (std::strcmp(io_port, NAMES[i]) == 0) return int8u(i + 1);
    return 0;
}

int8u get_com_port() {
    int8u port = io_port_number(printer_info.io_port);
    if (port != 0) return port;
    alert(0);
    return 1;
}

int16 read_vem_pager() {
    set_message("Reading Pager ...");
    show_menu(&menu1);
    int8u port = get_com_port();
    int16 result = run_exchange(read_vem, port);
    pop_menu(&menu1);
    log_exchange("read", result);
    if (result != VEM_SUCCESS) show_failure(result, false, port);
    return result;
}

bool write_vem_pager() {
    if (MY_PAGER != 1) {
        alert(0);
        tell_message("Security Code Mismatch !");
        return false;
    }
    set_message("Programming Pager ...");
    show_menu(&menu1);
    int8u port = get_com_port();
    int16 result = run_exchange(write_vem, port);
    pop_menu(&menu1);
    log_exchange("program", result);
    if (result != VEM_SUCCESS) {
        show_failure(result, exchange_moved > 0, port);
        return false;
    }
    print_form_label(port);
    return true;
}

const std::string &last_label_problem() {
    return label_problem;
}

void tell_message(const char *text, const char *second) {
    set_message(text);
    copy_fixed(second_text, sizeof second_text, second);
    MENU *window = second_text[0] ? &two_line_window : &menu1;
    show_menu(window);
    get_key();
    pop_menu(window);
}
