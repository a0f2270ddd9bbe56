#pragma once
// A text file that many programs append to at once, a whole line at a time,
// and reasons to tell when the program ends.
#include <string>

// Appends line (its bytes exactly, line end included) to the file at path (a
// DOS path), creating it with header first when it is new or empty. Each
// line goes out in one write on a file opened for appending, under a lock on
// the file, so lines of programs that append at once never mix. 0, or the
// errno of why the line is not in the file.
int host_append_line(const char *path, const std::string &header, const std::string &line);

// The local date and time as ISO 8601 with the offset from UTC:
// 2026-12-25T11:50:20+01:00.
std::string host_iso_time();

// A reason told on standard error when the program ends ("norvak: " before
// it), each text once.
void host_tell_at_exit(const std::string &text);
