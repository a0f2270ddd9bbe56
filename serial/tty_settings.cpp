/*
 * Translates between a line format and termios settings, and opens a serial device or says in
 * words why it cannot be had. A format goes in through apply_format and comes back through
 * format_of, both using the same speed and parity tables, so a caller can read back what the
 * device took. A failed open or lock in open_device passes its errno to open_failure, which looks
 * further for two causes: the holders in /proc for a busy device, and the group database for a
 * refused one.
 */
#include "serial/tty_settings.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct SPEED {
    int32u rate;
    speed_t code;
};
// Must stay in ascending order: speed_code keeps the last entry that is not above the rate.
const SPEED SPEEDS[] = {{50, B50},         {75, B75},        {110, B110},     {134, B134},
                        {150, B150},       {200, B200},      {300, B300},     {600, B600},
                        {1200, B1200},     {1800, B1800},    {2400, B2400},   {4800, B4800},
                        {9600, B9600},     {19200, B19200},  {38400, B38400}, {57600, B57600},
                        {115200, B115200}, {230400, B230400}};

// Rounds down to a speed in the table: 14400 gives B9600, and 100 gives B75. Below 50 it stays at
// B50, and above 230400 at B230400.
speed_t speed_code(int32u rate) {
    const SPEED *best = &SPEEDS[0];
    for (const SPEED &s : SPEEDS)
        if (s.rate <= rate) best = &s;
    return best->code;
}

// An exact match only; 0 stands for a code outside the table, B0 included.
int32u speed_rate(speed_t code) {
    for (const SPEED &s : SPEEDS)
        if (s.code == code) return s.rate;
    return 0;
}

// The control flags of each parity, in PARITY's order: none, odd, even, mark
// (a fixed 1), space (a fixed 0).
const tcflag_t PARITY_FLAGS[PARITY_KINDS] = {0, PARENB | PARODD, PARENB, PARENB | CMSPAR | PARODD,
                                             PARENB | CMSPAR};
const tcflag_t ALL_PARITY_FLAGS = PARENB | PARODD | CMSPAR;

} // namespace

void apply_format(termios &t, const LINE_FORMAT &f) {
    // Goes first because it sets eight data bits and no parity itself, which would undo the
    // format.
    cfmakeraw(&t);
    static const tcflag_t SIZE[4] = {CS5, CS6, CS7, CS8};
    // The size is a field of several bits, so the old value has to be cleared before the new one
    // is ORed in.
    t.c_cflag &= ~(CSIZE | ALL_PARITY_FLAGS | CSTOPB | CRTSCTS);
    // Seven data bits give index 2, CS7; the mask keeps the index inside the table. CLOCAL makes
    // the terminal ignore carrier, so a cable without DCD works.
    t.c_cflag |= SIZE[(f.data_bits - 5) & 3] | CREAD | CLOCAL;
    t.c_cflag |= PARITY_FLAGS[int(f.parity)];
    if (f.stop_bits == 2) t.c_cflag |= CSTOPB;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    // With VMIN 0 a read with nothing waiting could return 0, which the serial port's reader takes
    // for a hang-up.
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
    // Without PARENB the other two flags mean nothing.
    PARITY parity = PARITY::NONE;
    for (int8u p = 1; p < PARITY_KINDS; ++p)
        if ((t.c_cflag & ALL_PARITY_FLAGS) == PARITY_FLAGS[p]) parity = PARITY(p);
    return LINE_FORMAT{speed_rate(cfgetospeed(&t)), SIZE_BITS[size_index], parity,
                       int8u((t.c_cflag & CSTOPB) ? 2 : 1)};
}

namespace {

// Whether this process has the group's rights now, and whether the group
// database lists the user in it (so a new login would give them).
bool in_group_now(gid_t gid) {
    // The list from getgroups need not include the effective group, so that one is compared
    // separately.
    if (getegid() == gid) return true;
    // A size of 0 only asks how many groups there are.
    int count = getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(count);
    count = getgroups(count, groups.data());
    for (int i = 0; i < count; ++i)
        if (groups[i] == gid) return true;
    return false;
}

bool listed_in_group(const group *g) {
    const passwd *me = getpwuid(geteuid());
    if (!me) return false;
    // The user's primary group comes from the passwd entry; the group's member list usually leaves
    // such users out.
    if (me->pw_gid == g->gr_gid) return true;
    for (char **member = g->gr_mem; member && *member; ++member)
        if (std::strcmp(*member, me->pw_name) == 0) return true;
    return false;
}

std::string permission_reason(const std::string &path) {
    std::string reason = "permission denied";
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return reason;
    group *g = getgrgid(st.st_gid);
    if (!g) return reason;
    reason += " (the device belongs to group " + std::string(g->gr_name);
    // The rights held now are asked first: a user who is listed but lacks them was probably added
    // after logging in.
    if (in_group_now(st.st_gid))
        reason += ", and you are in it";
    else if (listed_in_group(g))
        reason += "; you are in it, but not in this login: log in again";
    else
        reason += "; you are not in it";
    return reason + ")";
}

// The name a process runs under, from /proc/PID/comm.
std::string process_name(const std::string &pid) {
    std::string name;
    if (FILE *f = std::fopen(("/proc/" + pid + "/comm").c_str(), "r")) {
        char line[64];
        if (std::fgets(line, sizeof line, f)) name = line;
        std::fclose(f);
    }
    // The kernel ends the name with a newline, which would otherwise land inside the reason's
    // text.
    while (!name.empty() && (name.back() == '\n' || name.back() == ' '))
        name.pop_back();
    return name;
}

} // namespace

std::string device_holders(const std::string &path) {
    struct stat device;
    if (stat(path.c_str(), &device) != 0) return "";
    std::string mine = std::to_string(getpid());
    std::string holders;
    int found = 0;
    DIR *proc = opendir("/proc");
    if (!proc) return "";
    while (dirent *entry = readdir(proc)) {
        std::string pid = entry->d_name;
        // Only the numeric entries of /proc are processes. This process is skipped, since it may
        // have the device open itself.
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid == mine)
            continue;
        std::string fds = "/proc/" + pid + "/fd";
        DIR *dir = opendir(fds.c_str()); // only the user's own processes, unless root
        if (!dir) continue;
        bool holds = false;
        while (dirent *fd = readdir(dir)) {
            struct stat st;
            // stat follows the link in the fd folder to the open file itself; a descriptor closed
            // meanwhile just fails here.
            if (fd->d_name[0] == '.' || stat((fds + "/" + fd->d_name).c_str(), &st) != 0) continue;
            // A character device is compared by device number, so one opened through another node
            // still matches; anything else is compared by file system and inode.
            if (S_ISCHR(device.st_mode)
                    ? S_ISCHR(st.st_mode) && st.st_rdev == device.st_rdev
                    : st.st_dev == device.st_dev && st.st_ino == device.st_ino) {
                holds = true;
                break;
            }
        }
        closedir(dir);
        if (!holds) continue;
        // Four holders are named; a fifth only adds the dots and ends the search.
        if (++found > 4) { // enough to go on with
            holders += ", ...";
            break;
        }
        std::string name = process_name(pid);
        holders += (holders.empty() ? "" : ", ") + pid + (name.empty() ? "" : " " + name);
    }
    closedir(proc);
    return holders;
}

std::string open_failure(const std::string &path, int error) {
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO: return "no such device";
    case EISDIR: return "not a serial device (a folder)";
    // A terminal whose other end has closed (a pseudo-terminal's master, say)
    // refuses every new opening.
    case EIO: return "hung up";
    case EBUSY:
    // EBUSY can come from the open, when another program has set TIOCEXCL, and EWOULDBLOCK from
    // the flock that does not wait.
    case EWOULDBLOCK: {
        std::string holders = device_holders(path);
        return "in use by another program" + (holders.empty() ? "" : " (process " + holders + ")");
    }
    case EACCES:
    case EPERM: return permission_reason(path);
    default: return std::strerror(error);
    }
}

// On success the caller owns the descriptor and its lock, and *reason is left alone. On failure
// nothing stays open.
int open_device(const std::string &path, termios *saved, std::string *reason) {
    // O_NONBLOCK keeps the open from waiting for carrier, and it stays set, so later reads with no
    // data return EAGAIN.
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *reason = open_failure(path, errno);
        return -1;
    }
    // Locked before the settings are read, so that they are not taken while another program
    // holding this lock is changing them.
    if (retry_eintr([fd] { return flock(fd, LOCK_EX | LOCK_NB); }) != 0) {
        *reason = open_failure(path, errno);
        close(fd);
        return -1;
    }
    // Doubles as the test for a terminal: it fails on a regular file, which opens and locks
    // without trouble.
    if (retry_eintr([&] { return tcgetattr(fd, saved); }) != 0) {
        struct stat st;
        *reason = "not a serial device";
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) *reason += " (a regular file)";
        flock(fd, LOCK_UN);
        close(fd);
        return -1;
    }
    return fd;
}
