#pragma once
// A text file that many programs append to at once, a whole line at a time.
#include <string>

// Appends line (its bytes exactly, line end included) to the file at path (a
// DOS path), creating it with header first when it is new or empty. Each
// line goes out in one write on a file opened for appending, under a lock on
// the file, so lines of programs that append at once never mix. 0, or the
// errno of why the line is not in the file.
int host_append_line(const char *path, const std::string &header, const std::string &line);
