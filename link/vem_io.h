#pragma once
// The exchanges with the programmer that moves the pager's 128-byte data image
// between the PC and the pager. Each returns a result code 0 to 5, whose text
// is error_defs[code].
#include "platform/types.h"

struct PORT_ENTRY {
    int16u addr;  // I/O base of the UART
    int8u intrpt; // its interrupt request line
};
extern const PORT_ENTRY PORTS[4]; // COM1 to COM4

// The texts of the result codes 0 to 5.
extern const char *error_defs[6];

extern const char GREETING[17];
const int32u EXCHANGE_TICKS = 285;

// Progress of the exchange that runs: called each time more of its bytes have
// moved, with the bytes moved so far both ways (sent to the programmer and
// taken from its answers) and the bytes of the whole exchange when every step
// is answered; once with 0 as the exchange begins. The caller sets it before
// an exchange and clears it after; none, the default, reports nothing.
typedef void (*VEM_PROGRESS)(int16u moved, int16u total);
void set_vem_progress(VEM_PROGRESS progress);

int16 read_vem(int8u *data, int16u port);
int16 write_vem(int8u *data, int16u port);
int16u get_alpha_numeric_codes();
