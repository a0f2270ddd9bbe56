#pragma once
// The far end of a serial line, served by a program of its own (the
// standalone programmer): a pseudo-terminal whose slave it keeps open itself
// (so the PC side can come and go), or a tty on a null-modem cable.
//
// A pseudo-terminal carries no break, so the PC side's opening and closing
// show only as its settings being set: the master runs in packet mode and
// hears of every setting of the slave's termios, bytes or none. A tty's kernel
// paces the bytes both ways; a pseudo-terminal passes them on at once.
#include "pc/machine.h"

#include <string>

struct LINE_END {
    int fd = -1;        // where the far end reads and writes
    int settings = -1;  // whose termios tell the PC side's line format
    std::string path;   // what the PC side opens
    bool paced = false; // a tty: its kernel puts the bytes on the wire at the line's pace
    bool packets = false;
    bool settings_set = false; // the PC side set its line settings since this was cleared
};

// Both make the process's sleeps end on time: what serves a line lives by
// the line's timing.
bool line_end_open_pty(LINE_END &end, std::string &error);
bool line_end_open_tty(LINE_END &end, const char *path, const LINE_FORMAT &format,
                       std::string &error);
// The line format as the PC side set it.
LINE_FORMAT line_end_format(const LINE_END &end);
// Reads what is waiting: the count, 0 when nothing, -1 when the line is gone.
// News that the PC side set its settings raises settings_set on the way.
int line_end_read(LINE_END &end, int8u *buffer, int size);
// False when the line is gone; a full line drops the byte but lives on.
bool line_end_write(const LINE_END &end, int8u byte);
void line_end_close(LINE_END &end);
