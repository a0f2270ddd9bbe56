#pragma once
// The line trace that NORVAK_TRACE=FILE switches on: every line a port opens
// is wrapped so that each byte both ways, the line settings, the breaks and
// DTR and RTS go to FILE with their time, and the exchange adds its result.
// Only serial.cpp and the UART model use this; the rest goes through serial.h.
#include "platform/machine.h"

#include <string>

// The line to give the UART of COM(com + 1): `line` itself when the trace is
// off, else a wrapper that writes what passes through it. `choice` names the
// line in the trace.
SERIAL_LINE *trace_open(int com, SERIAL_LINE *line, const std::string &choice);
// The port has closed.
void trace_close(int com);
// A byte from the line reached the UART.
void trace_received(int com, int8u byte, usec when);
