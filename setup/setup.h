#pragma once
// The setup record, its file and its screen.
#include "records/printer_info.h"

void read_printer();
// True when setup.dat holds printer_info.
bool write_printer();
void edit_printer();

// The choices of the setup's fields; the texts of one list are equally long.
extern const char *IO_PORT_LIST[2];
extern const char *PRINT_LIST[2];
extern const char *MODEL_LIST[2];
extern const char *PORT_LIST[4];
extern const char *SPEED_LIST[4];
extern const char *MONITOR_LIST[4];
extern const char *VERSION_LIST[2];
