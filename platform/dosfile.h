#pragma once
// DOS files on Linux: '\' separates directories, an existing name is found
// whatever its letter case, and text mode drops carriage returns and stops at
// byte 26 on reading and writes a line feed as carriage return and line feed.
#include <cstdio>

// mode as for fopen: "r", "w", "a" open in text mode; with 'b' in binary mode.
FILE *dos_fopen(const char *path, const char *mode);
int dos_remove(const char *path);
int dos_rename(const char *from, const char *to);
