/*
 * Cuts the file name off the path Linux's /proc gives for the running executable.
 */
#include "files/program_folder.h"

#include <climits>
#include <unistd.h>

std::string program_folder() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    // readlink writes no terminator, so n bounds the text.
    std::string exe(path, size_t(n));
    size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return "";
    // "/app" gives "/", not "".
    return exe.substr(0, slash == 0 ? 1 : slash);
}
