#pragma once
// The built-in programmer behind a `sim` or `sim:FILE` port: one programmer
// with its pager for each COM port, run on the event queue at the line's bit
// rate. `sim:FILE` reads the pager's 128 bytes from FILE when the port opens
// and writes them back after a programming.
#include "sim/programmer.h"

// Lets the ports open the built-in programmer; the program calls it at start.
void sim_install();
// The programmer behind COM(com + 1): its pager, faults and logs.
PROGRAMMER &sim_programmer(int com);
// Tests: every port closed, every override dropped, every programmer powered
// on again, and the built-in programmer installed.
void sim_reset();
