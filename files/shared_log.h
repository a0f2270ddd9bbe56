#pragma once
// A text file that many programs append to at once, a whole line at a time.
#include <string>

// Appends line (its bytes exactly, line end included) to the file at path (a
// DOS path), creating it with header first when it is new or empty. Each
// line goes out in one write on a file opened for appending, under a lock on
// the file, so lines of programs that append at once never mix. A line that
// a full disk takes only part of is taken back; where the file cannot be cut
// (a file that can only grow), the next line starts on a line of its own.
// 0, or the errno of why the line is not in the file: ELOOP for a link at
// path (nothing is written through one), EISDIR for a folder, EINVAL for
// anything else that is no regular file.
int host_append_line(const char *path, const std::string &header, const std::string &line);

// Appends text to the file at path (a DOS path) only when the file is
// expected bytes long, under the same lock as host_append_line; a file
// expected to be new or empty (0) gets header first. 0: written, *length
// the file's new length. -1: the file is not that long, and nothing was
// written: *length is its length, or -1 when there is no file. Else the
// errno of why the text is not in the file (as host_append_line tells it);
// what a full disk took of it is taken back where the file can be cut.
int host_append_at(const char *path, long long expected, const std::string &header,
                   const std::string &text, long long *length);
