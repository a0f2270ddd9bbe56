#pragma once
// The signals that stop a command arriving as a key, when the program runs
// without its screen, for scripts.

// While on, Ctrl-C (SIGINT), SIGTERM and SIGHUP do not end the program: each
// arrives on the keyboard as the key Ctrl-C, at the next waiting point, so an
// exchange in progress ends as a pressed key ends it and closes the line as
// it always does. Off puts the signals' previous handling back.
void host_signals_as_keys(bool on);
// How many of those signals came since they were last turned on.
int host_signals_caught();
