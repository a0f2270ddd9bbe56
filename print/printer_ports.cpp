/*
 * Reads the environment afresh at each call; an unset variable gives empty.
 */
#include "print/printer_ports.h"

#include <cstdlib>

std::string lpt_queue(int lpt) {
    std::string name = "NORVAK_LPT" + std::to_string(lpt);
    const char *value = std::getenv(name.c_str());
    return value ? value : "";
}
