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
#include "records/names.h"
#include "records/printer_info.h"
#include "register/register.h"
#include "register/register_log.h"
#include "register/reservations.h"
#include "runs/roles.h"
#include "serial/serial.h"
#include "term/conio.h"
#include "ui/get_key.h"
#include "ui/utils.h"

#include <algorithm>
#include <cstdio>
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

// The same window a row taller again, asking whether the pager in the
// programmer is the one that the two lines above name.
char same_pager_text[MESSAGE_WIDTH + 1] = "Is It The Pager In The Programmer ?";
ELEMENT same_pager_lines[3] = {
    {1, 3, 0x0E, menu1_text, nullptr},
    {2, 3, 0x0E, second_text, nullptr},
    {3, 3, 0x0E, same_pager_text, nullptr},
};
const char same_pager_keys[] = "[Y] Yes, Program It Again   Any Other Key: Nothing Is Sent";
MENU same_pager_window = {
    5, 15, 9, 55, 0x0C, 1, "", 0x0C, same_pager_lines, 3, nullptr, same_pager_keys, "2.hlp"};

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

} // namespace

void tell_log_unwritten(int error) {
    alert(0);
    std::string file = LOG_FILE;
    for (char &c : file)
        if (c == '\\') c = '/';
    host_tell_at_exit(file + " could not be written (" + append_problem(error) +
                      "); reads, programmings and labels of this session are missing from it");
}

namespace {

// The exchange's line in the programming log, for the record on the form
// (with the serial number a run gave the pager, empty when none); config is
// where what it tells of the pager is kept.
LOG_ENTRY exchange_entry(const char *operation, int16 result, PAGER_INFO &config,
                         const char *serial = "") {
    LOG_ENTRY entry;
    entry.operation = operation;
    entry.record = file_name;
    entry.serial = serial;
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
    return entry;
}

void log_exchange(const char *operation, int16 result) {
    PAGER_INFO config;
    if (int error = append_log(exchange_entry(operation, result, config)))
        tell_log_unwritten(error);
}

// The pager in the programmer as the form's last read found it, until the
// next programming: a pager whose own contents hold the capcodes another
// programming reserved is that pager again.
PAGER_INFO pager_read{};
bool pager_read_known = false;

// A capcode that another pager holds, on the window's two lines: "Capcode
// 1300016 Is Pager 000003's" (or "#12" for one without a serial number),
// then what became of that pager and when: "Programmed 2027-01-02 16:08".
void set_holder_lines(const RESERVATION &held) {
    char capcode[24];
    std::snprintf(capcode, sizeof capcode, "%07lld", held.capcode);
    set_message(("Capcode " + std::string(capcode) + " Is Pager " + pager_name(held.holder) + "'s")
                    .c_str());
    const PAGER_ROW &holder = held.holder;
    bool programmed = holder.state == "programmed";
    std::string when =
        programmed && !holder.programmed.empty() ? holder.programmed : holder.changed;
    when = when.substr(0, 16); // to the minute
    for (char &c : when)
        if (c == 'T') c = ' ';
    const char *what = programmed                  ? "Programmed "
                       : holder.state == "unknown" ? "Maybe Programmed "
                                                   : "Reserved ";
    copy_fixed(second_text, sizeof second_text, (what + when).c_str());
}

// The holder in window, with the tone, until a key, which it returns. Keys
// typed before the window opened neither close it unread nor answer it.
int show_holder(const RESERVATION &held, MENU *window) {
    while (kbhit())
        get_key();
    alert(0);
    set_holder_lines(held);
    show_menu(window);
    int key = get_key();
    pop_menu(window);
    return key;
}

// Whether the operator says the pager in the programmer is the one that
// holds the capcode: Y says so, any other key sends nothing.
bool confirmed_same_pager(const RESERVATION &held) {
    int key = show_holder(held, &same_pager_window);
    return key == 'Y' || key == 'y';
}

} // namespace

void tell_no_register(const std::string &why, const char *after) {
    alert(0);
    host_tell_at_exit("the register could not be used (" + why + "); " + after);
    // The window's line: the last words of why, cut at a space to its width.
    std::size_t reason = why.rfind(": ");
    std::string line = why.substr(reason == std::string::npos ? 0 : reason + 2);
    if (line.size() > std::size_t(MESSAGE_WIDTH)) {
        std::size_t space = line.rfind(' ', MESSAGE_WIDTH);
        line.erase(space == std::string::npos ? MESSAGE_WIDTH : space);
    }
    tell_message("Register Not Open !", line.c_str());
}

namespace {

// The record's individual capcodes reserved for the pager about to get
// config, before any byte goes to it. The form knows no serial number: the
// pager is a new one, unless its contents as last read hold them or the
// operator says it is the pager that holds them. False when nothing may be
// sent: the windows have told why.
bool reserve_for_form(const PAGER_INFO &config, RESERVATION &reservation) {
    PAGER_REQUEST request;
    request.record = file_name;
    request.pager = &config;
    RECORD_ROLES roles = record_roles(file_name, config);
    std::copy(roles.individual, roles.individual + 6, request.individual);
    if (pager_read_known) request.held = &pager_read;
    reservation = reserve_capcodes(request);
    // A pager with a serial number is that pager by its number alone, which
    // the form does not know: the operator is asked only of one without.
    bool ask =
        reservation.status == HELD && reservation.may_confirm && reservation.holder.serial.empty();
    if (ask && !confirmed_same_pager(reservation)) return false; // nothing is sent
    if (ask) {
        request.same_pager = true;
        reservation = reserve_capcodes(request);
    }
    if (reservation.status == NO_REGISTER) {
        tell_no_register(reservation.why);
        return false;
    }
    if (reservation.status == HELD) {
        show_holder(reservation, &two_line_window);
        return false;
    }
    return true;
}

// After the exchange: its line in the log and the pager's state in the
// register, from what the exchange came to. What could not be recorded is
// the tone's at once and told in full when the program ends.
void record_programming(const RESERVATION &reservation, const char *operation, int16 result,
                        const char *serial) {
    PROGRAMMING_END end = result == VEM_SUCCESS ? PROGRAMMED
                          : vem_block_sent()    ? PARTLY
                                                : NOTHING_SENT;
    PAGER_INFO config;
    RECORDED recorded = programming_ended(reservation, end, false,
                                          exchange_entry(operation, result, config, serial));
    if (recorded.log_error) tell_log_unwritten(recorded.log_error);
    if (recorded.why.empty()) return;
    alert(0);
    host_tell_at_exit("the register could not record the pager programmed from " +
                      std::string(file_name) + " (" + recorded.why + ")");
}

// The label of the pager just programmed (pager, with the serial number a
// run gave it), when the setup asks for labels, on printer 1, marked
// printed in the register's pager register_pager. A label that does not
// come out undoes nothing: the tone tells it at once and the reason comes
// when the program ends.
std::string label_problem;
void print_form_label(int8u port, const PAGER_INFO &pager, const char *serial,
                      long long register_pager) {
    label_problem.clear();
    if (!labels_wanted(printer_info)) return;
    set_message("Printing Label ...");
    show_menu(&menu1);
    // The printing waits outside the program's waiting points (a queue's
    // answers, a device draining): the window is drawn before it does.
    run_sleep_hooks();
    LABEL_INFO label;
    label.record = file_name;
    label.pager = &pager;
    label.serial = serial;
    label.date = host_time_text("%Y-%m-%d");
    RECORD_NAMES names = record_names(file_name);
    label.names = &names;
    label.pager_id = register_pager;
    RECORD_ROLES roles =
        record_roles(file_name, pager); // the bar code's capcode is the pager's own
    std::copy(roles.individual, roles.individual + 6, label.individual);
    LABEL_PRINTED printed = print_and_log_label(label, printer_info, port);
    pop_menu(&menu1);
    if (printed.log_error) tell_log_unwritten(printed.log_error);
    if (printed.printed) {
        if (printed.unmarked.empty()) return;
        alert(0);
        host_tell_at_exit("the register did not record the label of " + std::string(file_name) +
                          ": " + printed.unmarked);
        return;
    }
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
    // Every read is the register's; one it cannot take is not made.
    std::string why;
    if (!register_db(why)) {
        tell_no_register(why, "no pager was read without it");
        return VEM_USER_ABORTED;
    }
    set_message("Reading Pager ...");
    show_menu(&menu1);
    int8u port = get_com_port();
    int16 result = run_exchange(read_vem, port);
    pop_menu(&menu1);
    log_exchange("read", result);
    pager_read_known = result == VEM_SUCCESS;
    if (pager_read_known) {
        std::memset(&pager_read, 0, sizeof pager_read);
        data_to_pager_info(data, pager_read);
    }
    if (result != VEM_SUCCESS) show_failure(result, false, port);
    return result;
}

namespace {

// data programmed into the pager once its capcodes are reserved, logged as
// operation, its label showing pager; a failure told in the window. The
// exchange's result; partly: it failed after the programmer had begun to
// answer.
int16 program_data(const char *operation, const PAGER_INFO &pager, const char *serial,
                   const RESERVATION &reservation, bool &partly) {
    set_message("Programming Pager ...");
    show_menu(&menu1);
    int8u port = get_com_port();
    int16 result = run_exchange(write_vem, port);
    pop_menu(&menu1);
    record_programming(reservation, operation, result, serial);
    partly = result != VEM_SUCCESS && exchange_moved > 0;
    if (result != VEM_SUCCESS) {
        show_failure(result, partly, port);
        return result;
    }
    print_form_label(port, pager, serial, reservation.pager);
    return result;
}

// What the pager gets, as data holds it, its individual capcodes reserved
// for it; whatever comes, the pager may be another one next time. False
// when nothing may be sent.
bool reserve_data(RESERVATION &reservation) {
    PAGER_INFO config;
    std::memset(&config, 0, sizeof config);
    data_to_pager_info(data, config);
    bool reserved = reserve_for_form(config, reservation);
    pager_read_known = false;
    return reserved;
}

} // namespace

bool programmable() {
    if (MY_PAGER == 1) return true;
    alert(0);
    tell_message("Security Code Mismatch !");
    return false;
}

bool write_vem_pager() {
    bool partly;
    RESERVATION reservation;
    return programmable() && reserve_data(reservation) &&
           program_data("program", pager_info, "", reservation, partly) == VEM_SUCCESS;
}

int16 write_run_pager(const RUN_PAGER &pager, bool &partly) {
    pager_info_to_data(pager.pager, data);
    pager_read_known = false; // the run has reserved its capcodes
    return program_data("run", pager.pager, pager.serial.c_str(), pager.reservation, partly);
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
