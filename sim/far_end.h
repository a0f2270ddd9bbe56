#pragma once
// The standalone programmer's end of the line: a pseudo-terminal, or a tty
// on a null-modem cable set to the programmer's format.
//
// The PC side gives its device each byte as the byte starts. A tty's kernel
// paces the bytes both ways, so there the programmer writes each byte as it
// starts and hears a byte when it reads it. A pseudo-terminal passes bytes on
// at once, so there the far end keeps the line's time itself: it writes a byte
// once its last stop bit would have left, and a byte it reads has fully
// arrived one character time later (far_end_arrival).
#include "serial/line_end.h"

struct FAR_END : LINE_END {
    usec last_arrival = 0;
};

bool far_end_open_pty(FAR_END &end, std::string &error);
bool far_end_open_tty(FAR_END &end, const char *path, std::string &error);
// When the next byte read at `read_at` had fully arrived: then on a tty; on a
// pseudo-terminal one character time later at `format`, and no sooner than
// one character time after the byte before it.
usec far_end_arrival(FAR_END &end, const LINE_FORMAT &format, usec read_at);
