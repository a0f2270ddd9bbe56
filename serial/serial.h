#pragma once
// What stands on the line behind each UART, chosen per port by NORVAK_COM1 to
// NORVAK_COM4 when the driver takes the port:
//   unset         the host device /dev/ttyS0 ... /dev/ttyS3
//   a path        that host serial device (or pseudo-terminal), through termios
//   sim           the built-in programmer with a pager kept for the whole run
//   sim:FILE      the same with the pager's 128 bytes read from FILE when the
//                 port opens and written back after a programming
// A device that cannot be opened is a port with nothing attached; the reason
// is there for the caller at once (serial_open_problem) and is told on
// standard error when the program ends, unless the caller told it.
#include "pc/machine.h"
// The line trace and the reasons a port has nothing on its line, which
// belong to every user of the ports.
#include "serial/line_trace.h"
#include "serial/port_problems.h"

#include <string>
#include <vector>

// What NORVAK_COMn chooses for COM(com + 1) (com 0 to 3): a device's path,
// "sim" or "sim:FILE"; the port's default device when it is unset or empty.
// *chosen tells which. A port and a label printer find their device alike.
std::string serial_port_choice(int com, bool *chosen);
// Whether a choice is the built-in programmer: "sim" or "sim:FILE".
bool serial_choice_is_sim(const std::string &choice);

// The UART model opens the line when the driver raises MCR and closes it when
// the driver sets MCR to 0. Never returns null. A host device is asked for
// low latency while it is open (serial/line_latency.h).
SERIAL_LINE *serial_open(int com);
void serial_close(int com);

// The built-in programmer lives above the platform: the program registers
// what opens it, given the port (0 to 3) and FILE (empty for plain `sim`).
// Its lines are told hang_up() when the port closes.
typedef SERIAL_LINE *(*SIM_LINE_OPENER)(int com, const std::string &file);
void serial_register_sim(SIM_LINE_OPENER opener);

// Whether the line of COM(com + 1), while the port is open, has something on
// it: false for a port with nothing attached and for a device that has gone
// away since it opened. Nothing can answer on such a line.
bool serial_attached(int com);

// Puts the original settings back on every host device still open (a label
// printer's too, through the hooks added below) and ends its exclusive use
// (TIOCEXCL), so that the next program can have it; safe in a signal
// handler. The program's fatal signals do this by themselves.
void serial_restore_in_handler();
// Another user of host serial devices (a label printer) adds what gives its
// device back; the hook must be safe in a signal handler. Adding the same
// hook again changes nothing.
void serial_add_restore_hook(void (*give_back)());

// What COM(com + 1) stands for, and whether an exchange could open it now:
// the device is opened and locked as for an exchange and let go at once.
struct PORT_CHECK {
    std::string choice;  // the device's path, "sim" or "sim:FILE"
    bool chosen;         // by NORVAK_COMn; otherwise the port's default device
    bool ready;          // an exchange can have it
    std::string state;   // what it is when ready ("a serial device", ...), else why not
    int latency_ms = -1; // the adapter's latency timer where it can be read, else -1
};
PORT_CHECK serial_check(int com);

// Tests and tools ---------------------------------------------------------
// Puts `line` behind COM(com + 1) instead of what the environment names (null: back to it).
void serial_use_line(int com, SERIAL_LINE *line);
// Every open line closed, every override dropped, the reasons noted so far forgotten.
void serial_reset();
