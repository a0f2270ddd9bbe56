#pragma once
// The setup record, its file and its screen.
#include "records/printer_info.h"

void read_printer();
// True when setup.dat holds printer_info.
bool write_printer();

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
