// The setup record file: loading setup.dat into printer_info and saving
// printer_info there.
#include "records/printer_info.h"
#include "records/records.h"
#include "setup/setup.h"
#include "ui/alert.h"

#include <cstddef>
#include <cstdio>

// Keeps the setup in setup.dat and offers the lists its screen steps through. One set of field
// tables gives the defaults and places what is read; print_printer writes the same members back as
// text. The full-screen program calls read_printer before write_printer, as the stamp from the
// read is what the save is checked against. The command line uses read_printer_record with its own
// struct and leaves the shared stamp alone.
const char *IO_PORT_LIST[2] = {"COM1", "COM2"};
const char *PRINT_LIST[2] = {"NO ", "YES"};
const char *MODEL_LIST[2] = {"STANDARD", "INTERMEC"};
const char *PORT_LIST[4] = {"COM1", "COM2", "LPT1", "LPT2"};
const char *SPEED_LIST[4] = {" 300", "1200", "2400", "9600"};
const char *MONITOR_LIST[4] = {"CGA ", "EGA ", "VGA ", "MONO"};
const char *VERSION_LIST[2] = {"FACTORY ", "CUSTOMER"};

namespace {

// Actions 10 to 13 repeat the first number of the SETUP_FIELDS rows, and 14 is the printer case in
// store_setup, so renumber them together.
const TOKEN_ENTRY TOKENS[7] = {
    {"begin", 0, 0},    {"end", 1, 0},           {"security_code", 10, 0}, {"monitor_type", 11, 0},
    {"io_port", 12, 0}, {"print_labels", 13, 0}, {"printer", 14, 0},
};

#define SETUP_FIELD(action, member, initial)                                                       \
    { action, offsetof(PRINTER_INFO, member), sizeof(PRINTER_INFO::member), 0, initial }

const FIELD SETUP_FIELDS[4] = {
    SETUP_FIELD(10, security_code, "58316"),
    SETUP_FIELD(11, monitor_type, "MONO"),
    SETUP_FIELD(12, io_port, "COM1"),
    SETUP_FIELD(13, printer_labels, "NO"),
};

#define PRINTER_FIELD(member, initial)                                                             \
    { 0, offsetof(PRINTER_ENTRY, member), sizeof(PRINTER_ENTRY::member), 0, initial }

// Same order as print_printer writes the values after "printer[0]=": model, port, speed.
const FIELD PRINTER_FIELDS[3] = {
    PRINTER_FIELD(model, "STANDARD"),
    PRINTER_FIELD(port, "LPT1"),
    PRINTER_FIELD(speed, "1200"),
};

void store_setup(READER_STATE *reader, int8u action) {
    if (action == 14)
        store_indexed(reader, offsetof(PRINTER_INFO, info), 4, sizeof(PRINTER_ENTRY),
                      PRINTER_FIELDS, 3, KEYWORD_SEPARATORS);
    else
        store_key(reader, SETUP_FIELDS, 4, action);
}

const RECORD_KIND SETUP_RECORD = {TOKENS, 7, "setup", store_setup};

} // namespace

void printer_defaults(PRINTER_INFO &info) {
    set_defaults(&info, SETUP_FIELDS, 4);
    for (auto &printer : info.info)
        set_defaults(&printer, PRINTER_FIELDS, 3);
}

RECORD_READ read_printer_record(PRINTER_INFO &info) {
    // Callers such as take_setup pass a struct they have not filled, so the defaults must go in
    // before the read.
    printer_defaults(info);
    return read_record("setup", SETUP_RECORD, &info);
}

namespace {

void print_printer(const void *record, FILE *handle) {
    const PRINTER_INFO &p = *static_cast<const PRINTER_INFO *>(record);
    std::fprintf(handle, "begin setup\n");
    std::fprintf(handle, "\tsecurity_code=%s\n", p.security_code);
    std::fprintf(handle, "\tio_port=%s\n", p.io_port);
    std::fprintf(handle, "\tmonitor_type=%s\n", p.monitor_type);
    std::fprintf(handle, "\tprint_labels=%s\n", p.printer_labels);
    for (int i = 0; i < 4; ++i)
        std::fprintf(handle, "\tprinter[%d]=%s %s %s\n", i, p.info[i].model, p.info[i].port,
                     p.info[i].speed);
    std::fprintf(handle, "end setup;\n");
}

// setup.dat as the program last read or saved it.
RECORD_STAMP setup_stamp;
RECORD_SAVE setup_save;

} // namespace

RECORD_SAVE write_printer_record(const PRINTER_INFO &p, const RECORD_STAMP *expected) {
    return save_record("setup", print_printer, &p, expected);
}

// A reference to the one kept result: the next write_printer changes what the caller sees through
// it.
const RECORD_SAVE &last_printer_save() {
    return setup_save;
}

void read_printer() {
    RECORD_READ read = read_printer_record(printer_info);
    sound_read(read);
    setup_stamp = read.stamp;
}

bool write_printer() {
    setup_save = write_printer_record(printer_info, &setup_stamp);
    sound_save(setup_save);
    // A failed save keeps the old stamp, so a retry is still compared with the file as last read
    // or saved, not with another program's version.
    if (setup_save.saved) setup_stamp = setup_save.stamp;
    return setup_save.saved;
}
