#pragma once
// The program without its screen, for scripts and for troubleshooting: usage
// and version, reading and programming a pager, showing, decoding and
// encoding records and images, a check of the ports, runs of pagers, the
// programming log and labels. The commands work
// on the same files as the full-screen program (setup.dat, data\NAME.dat in
// the current folder) with the same records, conversions and exchanges.
#include "cli/command_table.h"

#include <cstdio>

// Runs the command that argv names (argc is at least 2); what it prints goes
// to out, its messages to err; a run takes the operator's answers from in.
// Returns the exit status.
int command_line(int argc, char **argv, FILE *out, FILE *err, FILE *in = stdin);
