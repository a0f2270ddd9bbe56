#pragma once
// The program without its screen, for scripts and for troubleshooting: usage
// and version, reading and programming a pager, showing, decoding and
// encoding records and images, and a check of the ports. The commands work
// on the same files as the full-screen program (setup.dat, data\NAME.dat in
// the current folder) with the same records, conversions and exchanges.
#include <cstdio>

// Exit statuses besides an exchange's result code (0 success, 1 to 5).
enum : int {
    EXIT_USAGE = 2,     // a usage error, or a record or image that cannot be used
    EXIT_REFUSED = 6,   // the configuration is not the operator's own
    EXIT_NOT_SAVED = 7, // the pager was read, but a file of it could not be written
};

// Runs the command that argv names (argc is at least 2); what it prints goes
// to out, its messages to err. Returns the exit status.
int command_line(int argc, char **argv, FILE *out, FILE *err);
