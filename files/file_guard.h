#pragma once
// Guards for saving a file that other programs may save too: what the file
// was when it was read, to tell whether it changed since, and a lock that
// keeps the saves of one folder from interleaving across processes.
#include <string>

// A file as it stood at one moment: which file it was and its bytes.
struct DOS_STAMP {
    int error = 0; // 0: read whole; ENOENT: there was none; else why it could not be read
    unsigned long long device = 0, inode = 0;
    std::string bytes;
};

// The stamp of the file at path (a DOS path) as it is now. A folder or any
// other thing that is not a regular file is unreadable (EISDIR for a folder,
// EINVAL for the rest); nothing here waits on a FIFO or a device.
DOS_STAMP dos_stamp(const char *path);
// Whether two stamps are of the same file with the same bytes, or both of
// no file at all.
bool dos_same_stamp(const DOS_STAMP &a, const DOS_STAMP &b);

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
