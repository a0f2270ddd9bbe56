/*
 * Times a character on the line and words its format for display.
 */
#include "pc/line_format.h"

usec character_time(const LINE_FORMAT &f) {
    int bits = 1 + f.data_bits + (f.parity != PARITY::NONE ? 1 : 0) + f.stop_bits;
    int32u rate = f.bit_rate ? f.bit_rate : 1;
    // Half the rate is added to round to the nearest microsecond: 11 bits at 2400 bit/s take 4583.
    return (usec(bits) * 1000000u + rate / 2) / rate;
}

std::string frame_text(const LINE_FORMAT &f) {
    static const char LETTER[PARITY_KINDS] = {'N', 'O', 'E', 'M', 'S'};
    return std::to_string(f.data_bits) + LETTER[int(f.parity)] + std::to_string(f.stop_bits);
}

std::string line_format_text(const LINE_FORMAT &f) {
    return std::to_string(f.bit_rate) + " bit/s " + frame_text(f);
}
