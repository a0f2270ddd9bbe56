/*
 * Defines the shared operator setup, zeroed at start, so its texts begin empty.
 */
#include "records/printer_info.h"

PRINTER_INFO printer_info;
