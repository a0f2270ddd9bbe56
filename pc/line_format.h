#pragma once
// The format of the characters on a serial line: bit rate, data bits, parity
// and stop bits. The UART model works it out of the divisor and LCR, a host
// device holds it in its termios settings, and the trace and the standalone
// programmer tell it in one text, "2400 bit/s 8N2".
#include "base/events.h"
#include "base/types.h"

#include <string>

// The bit after the data bits. The serial driver is given these as numbers, in
// this order: 0 none, 1 odd, 2 even, 3 mark, 4 space.
enum class PARITY : int8u { NONE, ODD, EVEN, MARK, SPACE };
constexpr int8u PARITY_KINDS = 5;

struct LINE_FORMAT {
    int32u bit_rate;
    int8u data_bits; // 5 to 8
    PARITY parity;
    int8u stop_bits; // 1 or 2
};

// Bit time of one character on the line: start bit, data bits, parity, stop bits.
usec character_time(const LINE_FORMAT &format);
inline bool same_format(const LINE_FORMAT &a, const LINE_FORMAT &b) {
    return a.bit_rate == b.bit_rate && a.data_bits == b.data_bits && a.parity == b.parity &&
           a.stop_bits == b.stop_bits;
}

// One character's frame: data bits, the parity's letter (N, O, E, M, S) and
// stop bits, as in "8N2".
std::string frame_text(const LINE_FORMAT &format);
// The bit rate and the frame, as in "2400 bit/s 8N2".
std::string line_format_text(const LINE_FORMAT &format);
