#pragma once
// Every folder the program reads, as the file system is asked for it: opendir
// is replaced for the whole test program, opens the folder as the C
// library's does and notes its path, without a trailing '/'. Exactly one
// source file of a test program includes this; its definition then stands
// in for the C library's.
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

inline std::vector<std::string> folders_read;

extern "C" DIR *opendir(const char *name) {
    std::string path = name;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    folders_read.push_back(path);
    int fd = open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    DIR *dir = fdopendir(fd);
    if (!dir) close(fd);
    return dir;
}
