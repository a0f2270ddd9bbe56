#pragma once
// The terminal bell, which stands in for the PC speaker.
void bell_ring();
void set_bell_output(void (*ring)()); // the terminal installs its bell here
