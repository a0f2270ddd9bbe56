/*
 * Opens the programmer's end of the line and dates the bytes read from it: two bytes read together
 * on an idle, unpaced line arrive one and two character times later.
 */
#include "sim/far_end.h"
#include "sim/programmer.h"

#include <algorithm>

bool far_end_open_pty(FAR_END &end, std::string &error) {
    end.last_arrival = 0;
    return line_end_open_pty(end, error);
}

bool far_end_open_tty(FAR_END &end, const char *path, std::string &error) {
    end.last_arrival = 0;
    return line_end_open_tty(end, path, PROGRAMMER_FORMAT, error);
}

usec far_end_arrival(FAR_END &end, const LINE_FORMAT &format, usec read_at) {
    if (end.paced || !format.bit_rate) return read_at;
    end.last_arrival = std::max(read_at, end.last_arrival) + character_time(format);
    return end.last_arrival;
}
