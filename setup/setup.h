#pragma once
// The setup record, its file and its screen.
#include "records/printer_info.h"
#include "records/records.h"

#include <cstdio>

// The setup in force: setup.dat into printer_info, and printer_info saved
// there.
void read_printer();
// True when setup.dat holds printer_info.
bool write_printer();

// Any setup record: its defaults; the defaults, then what setup.dat holds;
// saved as setup.dat with the version before kept as setup.old.
void printer_defaults(PRINTER_INFO &info);
RECORD_READ read_printer_record(PRINTER_INFO &info);
// Never over a setup.dat that cannot be read, nor, with `expected`, over one
// that changed since it was read as that.
RECORD_SAVE write_printer_record(const PRINTER_INFO &info, const RECORD_STAMP *expected = nullptr);
// What became of the last save of the setup in force (write_printer), which
// never writes over a setup.dat that changed since it was read or saved.
const RECORD_SAVE &last_printer_save();

// The setup screen. It starts from setup.dat, or, when the last save failed,
// from printer_info with its changes, so that leaving tries the save again.
void edit_printer();
// Copy the record into the setup screen's field texts and back; the monitor
// type and the version are on no field.
void get_printer_info();
void put_printer_info();

// The choices of the setup's fields; the texts of one list are equally long.
extern const char *IO_PORT_LIST[2];
extern const char *PRINT_LIST[2];
extern const char *MODEL_LIST[2];
extern const char *PORT_LIST[4];
extern const char *SPEED_LIST[4];
extern const char *MONITOR_LIST[4];
extern const char *VERSION_LIST[2];
