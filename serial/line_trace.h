#pragma once
// The line trace that NORVAK_TRACE=FILE switches on: every line a port opens
// is wrapped so that each byte both ways, the line settings, the breaks and
// DTR and RTS go to FILE with their time, and the exchange adds its result.
#include "pc/machine.h"

#include <string>

// With NORVAK_TRACE=FILE set, every line that a port opens is traced to FILE
// (appended): its opening and closing, line settings, DTR and RTS, breaks and
// each byte both ways, each with its time since the port opened. This adds a
// line of the caller's (an exchange's result, say) about COM(com + 1).
void serial_trace(int com, const std::string &text);

// The serial lines' side ----------------------------------------------------
// The line to give the UART of COM(com + 1): `line` itself when the trace is
// off, else a wrapper that writes what passes through it. `choice` names the
// line in the trace.
SERIAL_LINE *trace_open(int com, SERIAL_LINE *line, const std::string &choice);
// The port has closed.
void trace_close(int com);
// A byte from the line reached the UART.
void trace_received(int com, int8u byte, usec when);
