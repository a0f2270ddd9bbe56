#pragma once
// What stands on the line behind each UART, chosen per port by NORVAK_COM1 to
// NORVAK_COM4 when the driver takes the port:
//   unset         the host device /dev/ttyS0 ... /dev/ttyS3
//   a path        that host serial device (or pseudo-terminal), through termios
//   sim           the built-in programmer with a pager kept for the whole run
//   sim:FILE      the same with the pager's 128 bytes read from FILE when the
//                 port opens and written back after a programming
// A device that cannot be opened is a port with nothing attached; the reason
// is told on standard error when the program ends.
#include "platform/machine.h"
#include "sim/programmer.h"

#include <string>
#include <vector>

// The UART model opens the line when the driver raises MCR and closes it when
// the driver sets MCR to 0. Never returns null.
SERIAL_LINE *serial_open(int com);
void serial_close(int com);

// Tests and tools ---------------------------------------------------------
// Puts `line` behind COM(com + 1) instead of what the environment names (null: back to it).
void serial_use_line(int com, SERIAL_LINE *line);
// The built-in programmer behind a `sim` port: its pager, faults and logs.
PROGRAMMER &serial_programmer(int com);
// Every built-in programmer powered on again, every override dropped.
void serial_reset();
// The reasons collected so far for telling at exit.
const std::vector<std::string> &serial_problems();

// The far end of a line, where the standalone programmer sits: a
// pseudo-terminal whose slave it keeps open itself (so the PC side can come
// and go), or a tty on a null-modem cable.
//
// The PC side gives its device each byte as the byte starts. A tty's kernel
// paces the bytes both ways, so there the programmer writes each byte as it
// starts and hears a byte when it reads it. A pseudo-terminal passes bytes on
// at once, so there the far end keeps the line's time itself: it writes a byte
// once its last stop bit would have left, and a byte it reads has fully
// arrived one character time later (far_end_arrival).
//
// A pseudo-terminal carries no break, so the PC side's opening and closing
// show only as its settings being set: the master runs in packet mode and
// hears of every setting of the slave's termios, bytes or none.
struct FAR_END {
    int fd = -1;        // where the programmer reads and writes
    int settings = -1;  // whose termios tell the PC side's line format
    std::string path;   // what the PC side opens
    bool paced = false; // a tty: its kernel puts the bytes on the wire at the line's pace
    bool packets = false;
    bool settings_set = false; // the PC side set its line settings since this was cleared
    usec last_arrival = 0;
};
bool far_end_open_pty(FAR_END &end, std::string &error);
bool far_end_open_tty(FAR_END &end, const char *path, std::string &error); // set to 2400 8N2
// The line format as the PC side set it.
LINE_FORMAT far_end_format(const FAR_END &end);
// Reads what is waiting: the count, 0 when nothing, -1 when the line is gone.
// News that the PC side set its settings raises settings_set on the way.
int far_end_read(FAR_END &end, int8u *buffer, int size);
// When the next byte read at `read_at` had fully arrived: then on a tty; on a
// pseudo-terminal one character time later at `format`, and no sooner than
// one character time after the byte before it.
usec far_end_arrival(FAR_END &end, const LINE_FORMAT &format, usec read_at);
bool far_end_write(const FAR_END &end, int8u byte);
void far_end_close(FAR_END &end);
