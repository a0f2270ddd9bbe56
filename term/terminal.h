#pragma once
// The real terminal under the console, keyboard and speaker.

// Takes over the terminal; false (with the reason on standard error) when
// standard input and output are not a terminal.
bool terminal_start();
// Gives the terminal back as it was found. Safe to call more than once.
void terminal_end();
