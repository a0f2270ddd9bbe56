#pragma once
// The exchanges with the programmer that moves the pager's 128-byte data image
// between the PC and the pager. Each returns a result code 0 to 5, whose text
// is error_defs[code].
#include "base/types.h"

struct PORT_ENTRY {
    int16u addr;  // I/O base of the UART
    int8u intrpt; // its interrupt request line
};
extern const PORT_ENTRY PORTS[4]; // COM1 to COM4

// The result codes of an exchange; error_defs[code] is the text of each.
enum VEM_RESULT : int16 {
    VEM_SUCCESS = 0,
    VEM_PORT_NOT_RESPONDING = 1,
    VEM_READ_ERROR = 2,
    VEM_WRITE_ERROR = 3,
    VEM_VERIFY_ERROR = 4,
    VEM_USER_ABORTED = 5,
};
const int VEM_RESULTS = 6;
extern const char *error_defs[VEM_RESULTS];

extern const char GREETING[17];
const int32u EXCHANGE_TICKS = 285;
// The answers a write waits for before it sends on: to the greeting, e and
// w, the 105 echoes of the first block, r and w, the 17 echoes of the second
// and d. A port that holds each answer back adds that much every time.
const int16u WRITE_WAITS = 3 + 105 + 2 + 17 + 1;

// Progress of the exchange that runs: called each time more of its bytes have
// moved, with the bytes moved so far both ways (sent to the programmer, once
// its answer has come, and taken from its answers) and the bytes of the whole
// exchange when every step is answered; once with 0 as the exchange begins. The caller sets it
// before an exchange and clears it after; none, the default, reports nothing.
typedef void (*VEM_PROGRESS)(int16u moved, int16u total);
void set_vem_progress(VEM_PROGRESS progress);

// One whole exchange on COM(port) with the image given; a VEM_RESULT.
int16 read_vem(int8u *data, int16u port);
int16 write_vem(int8u *data, int16u port);
// Whether the last exchange put any byte of a write block on the line: once
// one has gone, the programmer may write the block into the pager, so a
// write that then ends without success leaves the pager perhaps partly
// programmed, whatever its result code says.
bool vem_block_sent();
// The read-back step of a write: the pager's own bits merged into image.
int16u get_alpha_numeric_codes(int8u *image);

// Reads the pager back after a programming and compares it with the image
// that write_vem sent and merged, in the bits a programming writes: bytes 0
// to 103 and 112 to 127, without the pager's own (the alpha-numeric code
// bits). A failed read gives its own result; a difference gives 4, Verify
// Error, with the first byte that differs in *first_difference (-1 when none
// does; the pointer may be null). A read that went through leaves the
// pager's 128 bytes in read_back, when given.
int16 verify_vem(const int8u *programmed, int16u port, int16 *first_difference,
                 int8u *read_back = nullptr);
// The bits of image byte `byte` that a programming writes into the pager.
int8u programmed_bits(int16 byte);
