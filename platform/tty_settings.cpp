/*
 * Translates between a LINE_FORMAT and the termios flags of a serial line, and words a failed open
 * for the operator. apply_format writes a format into a termios and format_of reads one back, both
 * through the SPEEDS table; neither touches a device, so getting and setting its termios is the
 * caller's part.
 */
#include "platform/tty_settings.h"

#include <grp.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace {

struct SPEED {
    int32u rate;
    speed_t code;
};
const SPEED SPEEDS[] = {{50, B50},         {75, B75},        {110, B110},     {134, B134},
                        {150, B150},       {200, B200},      {300, B300},     {600, B600},
                        {1200, B1200},     {1800, B1800},    {2400, B2400},   {4800, B4800},
                        {9600, B9600},     {19200, B19200},  {38400, B38400}, {57600, B57600},
                        {115200, B115200}, {230400, B230400}};

// Takes the highest listed rate not above the one asked, so SPEEDS must stay in ascending order:
// 100000 gives B57600, and anything under 50 gives B50.
speed_t speed_code(int32u rate) {
    const SPEED *best = &SPEEDS[0];
    for (const SPEED &s : SPEEDS)
        if (s.rate <= rate) best = &s;
    return best->code;
}

int32u speed_rate(speed_t code) {
    for (const SPEED &s : SPEEDS)
        if (s.code == code) return s.rate;
    return 0;
}

} // namespace

void apply_format(termios &t, const LINE_FORMAT &f) {
    // Goes first: it sets CS8 and clears PARENB itself, which would undo the format's bits.
    cfmakeraw(&t);
    static const tcflag_t SIZE[4] = {CS5, CS6, CS7, CS8};
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    // 8 data bits give index 3, CS8; the mask keeps other values inside the array, so 9 wraps to
    // CS5.
    t.c_cflag |= SIZE[(f.data_bits - 5) & 3] | CREAD | CLOCAL;
    if (f.parity) t.c_cflag |= PARENB;
    // Parity 1 is odd, 2 even, 3 mark and 4 space: with CMSPAR, PARODD selects mark.
    if (f.parity == 1 || f.parity == 3) t.c_cflag |= PARODD;
    if (f.parity >= 3) t.c_cflag |= CMSPAR;
    if (f.stop_bits == 2) t.c_cflag |= CSTOPB;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, speed_code(f.bit_rate));
    cfsetospeed(&t, speed_code(f.bit_rate));
}

LINE_FORMAT format_of(const termios &t) {
    static const int8u SIZE_BITS[4] = {5, 6, 7, 8};
    int size_index = (t.c_cflag & CSIZE) == CS8   ? 3
                     : (t.c_cflag & CSIZE) == CS7 ? 2
                     : (t.c_cflag & CSIZE) == CS6 ? 1
                                                  : 0;
    int8u parity = 0;
    if (t.c_cflag & PARENB) {
        bool odd = t.c_cflag & PARODD;
        parity = (t.c_cflag & CMSPAR) ? (odd ? 3 : 4) : (odd ? 1 : 2);
    }
    return LINE_FORMAT{speed_rate(cfgetospeed(&t)), SIZE_BITS[size_index], parity,
                       int8u((t.c_cflag & CSTOPB) ? 2 : 1)};
}

std::string open_failure(const std::string &path, int error) {
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO: return "no such device";
    case EBUSY:
    case EWOULDBLOCK: return "in use by another program";
    case EACCES:
    case EPERM: {
        std::string reason = "permission denied";
        struct stat st;
        // The group is only a hint: if either lookup fails, the plain reason stands.
        if (stat(path.c_str(), &st) == 0)
            if (group *g = getgrgid(st.st_gid))
                reason += " (the device belongs to group " + std::string(g->gr_name) + ")";
        return reason;
    }
    default: return std::strerror(error);
    }
}
