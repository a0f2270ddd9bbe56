#pragma once
// The host around the program: the local date and time, whether a stream
// goes to a terminal, what was typed ahead on one, and reasons to tell when
// the program ends.
#include <cstdio>
#include <string>

// The local date and time, written with strftime's format.
std::string host_time_text(const char *format);

// Whether stream goes to (or comes from) a terminal.
bool host_is_terminal(FILE *stream);

// Drops what was typed on the terminal that stream comes from and was not
// read yet, so that keys pressed while the program was busy answer no later
// question. True when whole lines were waiting; a stream from a file or a
// pipe is left as it is (false).
bool host_discard_typed(FILE *stream);

// The local date and time as ISO 8601 with the offset from UTC:
// 2026-12-25T11:50:20+01:00.
std::string host_iso_time();

// The host's name; empty when it cannot be told.
std::string host_name();
// This process's id: a connection opened before a fork is not the child's.
long host_process();

// A reason told on standard error when the program ends ("norvak: " before
// it), each text once.
void host_tell_at_exit(const std::string &text);
