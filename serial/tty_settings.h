#pragma once
// A line format in a device's termios settings and back, and the reason a
// device could not be opened, shared by the host serial ports and the device
// ends that serve a line.
#include "pc/machine.h"

#include <termios.h>

#include <cerrno>

#include <string>

// Raw mode at the format: no echo, no flow control, one byte a read.
void apply_format(termios &t, const LINE_FORMAT &format);
// The format that settings hold (bit rate 0 for a speed with no number).
LINE_FORMAT format_of(const termios &t);
// Why path could not be opened or locked for an exchange: "no such device",
// "permission denied (the device belongs to group dialout; you are not in
// it)", "in use by another program (process 1234 minicom)", "hung up", ...
std::string open_failure(const std::string &path, int error);
// The other processes that have path open, as "1234 minicom, 5678 getty";
// empty when none can be seen (only the user's own, unless root).
std::string device_holders(const std::string &path);
// Opens a serial device for this program alone: read and write, no
// controlling terminal, not blocking, locked (flock) against other programs;
// its settings as found go into *saved. -1 with the reason when it cannot be
// had: no device, no permission, in use, not a serial device.
int open_device(const std::string &path, termios *saved, std::string *reason);
// A system call again while a signal interrupted it.
template <class CALL> int retry_eintr(CALL call) {
    int result;
    do
        result = call();
    while (result < 0 && errno == EINTR);
    return result;
}
