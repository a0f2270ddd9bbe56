#pragma once
// The operator's own setup: security code, programmer port and printers.
#include "base/types.h"

struct PRINTER_ENTRY {
    char model[9];
    char port[5];
    char speed[5];
};

struct PRINTER_INFO {
    char security_code[6];
    char monitor_type[6];
    char io_port[5];
    char printer_labels[4];
    char version[9];
    PRINTER_ENTRY info[4];
};

// The setup as loaded from setup.dat: the editor form takes the operator's
// security code and the programmer's I/O port from it.
extern PRINTER_INFO printer_info;

static_assert(sizeof(PRINTER_ENTRY) == 19);
static_assert(sizeof(PRINTER_INFO) == 106);
