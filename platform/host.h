#pragma once
// The host around the program when it runs without its screen, for scripts:
// the local date and time, whether a stream goes to a terminal, and the
// signals that stop a command arriving as a key.
#include <cstdio>
#include <string>

// The local date and time, written with strftime's format.
std::string host_time_text(const char *format);

// Whether stream goes to (or comes from) a terminal.
bool host_is_terminal(FILE *stream);

// While on, Ctrl-C (SIGINT), SIGTERM and SIGHUP do not end the program: each
// arrives on the keyboard as the key Ctrl-C, at the next waiting point, so an
// exchange in progress ends as a pressed key ends it and closes the line as
// it always does. Off puts the signals' previous handling back.
void host_signals_as_keys(bool on);
// How many of those signals came since they were last turned on.
int host_signals_caught();
