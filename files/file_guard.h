#pragma once
// Guards for saving a file that other programs may save too: what the file
// was when it was read, to tell whether it changed since, and a lock that
// keeps the saves of one folder from interleaving across processes.
#include "files/stamp.h"

// The stamp of the file at path (a DOS path) as it is now: the file is read
// through once. A folder or any other thing that is not a regular file is
// unreadable (EISDIR for a folder, EINVAL for the rest); nothing here waits
// on a FIFO or a device.
DOS_STAMP dos_stamp(const char *path);

// Takes the save lock of the folder that holds the file at path, waiting up
// to wait_ms for another program's save to end. A lock file in that folder,
// there only while the lock is held, carries it; the lock is a POSIX record
// lock, which works across processes and on network file systems. Returns a
// handle for dos_unlock, or -1 with errno (EWOULDBLOCK when the wait ran out:
// holder, if given, then gets the process that held the lock, 0 when the
// kernel does not tell it, as for another norvak's open-file lock).
extern const char *const LOCK_FILE;
int dos_lock_folder(const char *path, int wait_ms, int *holder = nullptr);
void dos_unlock(int handle);
