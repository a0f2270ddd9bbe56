#pragma once
// The setup record, its file and its screen.
#include "setup/printer_info.h"

void read_printer();
void write_printer();
void edit_printer();
