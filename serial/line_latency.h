#pragma once
// A USB serial adapter holds what it receives until its latency timer runs
// out (16 ms on an FTDI chip unless set lower) before it hands it to the PC,
// and each echo of a write waits for that. So while an exchange has a host
// device, the device is asked for low latency (ASYNC_LOW_LATENCY, which the
// FTDI driver takes as a timer of 1 ms), and where the adapter shows its
// latency timer in sysfs and lets it be written, the timer is set to 1 ms.
// Both are given back when the port closes. Devices without either (a
// pseudo-terminal, a PC's own UART) refuse or ignore the request, which is
// normal. The sysfs root is NORVAK_SYSFS, /sys when unset, so that tests can
// show a latency timer of their own.
#include <limits.h>
#include <linux/serial.h>

#include <string>

// What low latency changed on one device, to give back.
struct LATENCY_SAVED {
    bool flags_changed = false;
    serial_struct flags_before{};
    bool timer_changed = false;
    char timer_path[PATH_MAX] = "";
    char timer_before[16] = ""; // as written back, with its line end
};

// Asks the device open on fd for low latency; what it changed goes into
// *saved, and a line for the trace into *note (empty when nothing applies).
void latency_lower(int fd, LATENCY_SAVED *saved, std::string *note);
// Puts back what latency_lower changed, once. Only system calls, so a signal
// handler may do it too.
void latency_give_back(int fd, LATENCY_SAVED *saved);
// The latency timer of the adapter open on fd, in milliseconds, as sysfs
// shows it; -1 when it shows none that can be read.
int latency_timer_ms(int fd);
