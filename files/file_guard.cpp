#include "files/file_guard.h"
#include "files/dosfile.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

const char *const LOCK_FILE = ".norvak-lock";

namespace {

// An open-file lock belongs to the open file, so two saves in one process
// exclude each other as two programs do; where the kernel has none, a
// process lock.
int set_lock(int fd, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    int result = fcntl(fd, F_OFD_SETLK, &lock);
    if (result != 0 && errno == EINVAL) result = fcntl(fd, F_SETLK, &lock);
    return result;
}

// The process whose lock on fd's file stands in the way, 0 when the kernel
// does not name one (an open-file lock belongs to no process).
int lock_holder(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(fd, F_GETLK, &lock) != 0 || lock.l_type == F_UNLCK) return 0;
    return lock.l_pid > 0 ? int(lock.l_pid) : 0;
}

} // namespace

DOS_STAMP dos_stamp(const char *path) {
    DOS_STAMP stamp;
    std::string host = dos_host_path(path);
    // A socket or a device in the file's place is no file, whatever opening
    // it would say.
    struct stat named;
    if (stat(host.c_str(), &named) == 0 && !S_ISREG(named.st_mode)) {
        stamp.error = S_ISDIR(named.st_mode) ? EISDIR : EINVAL;
        return stamp;
    }
    int fd = open(host.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        stamp.error = errno == ENOTDIR ? ENOENT : errno;
        return stamp;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        stamp.error = errno;
    } else if (!S_ISREG(st.st_mode)) {
        stamp.error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    } else {
        DOS_FINGERPRINT print;
        stamp = stamp_rest(fd, st.st_dev, st.st_ino, print);
    }
    close(fd);
    return stamp;
}

namespace {

// The lock files of the locks this program holds, by handle.
struct HELD_LOCK {
    int fd;
    std::string path;
};
std::vector<HELD_LOCK> held;

} // namespace

int dos_lock_folder(const char *path, int wait_ms, int *holder) {
    std::string lock_path = host_folder_of(dos_host_path(path)) + "/" + LOCK_FILE;
    // A save takes milliseconds; another program's is waited for in short
    // sleeps, never for ever. The lock file is there only while a save holds
    // it: the holder removes it before it lets go, so a program that locked
    // a file removed meanwhile tries again with the one that stands.
    for (int waited = 0;;) {
        int fd =
            open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd < 0) return -1;
        for (;;) {
            if (set_lock(fd, F_WRLCK) == 0) break;
            int error = errno;
            if ((error != EAGAIN && error != EACCES && error != EINTR) || waited >= wait_ms) {
                if (holder) *holder = lock_holder(fd);
                close(fd);
                errno = error == EACCES || error == EAGAIN ? EWOULDBLOCK : error;
                return -1;
            }
            poll(nullptr, 0, 10);
            waited += 10;
        }
        struct stat locked, named;
        if (fstat(fd, &locked) == 0 && stat(lock_path.c_str(), &named) == 0 &&
            locked.st_dev == named.st_dev && locked.st_ino == named.st_ino) {
            held.push_back({fd, lock_path});
            return fd;
        }
        close(fd);
    }
}

void dos_unlock(int handle) {
    for (auto h = held.begin(); h != held.end(); ++h)
        if (h->fd == handle) {
            unlink(h->path.c_str());
            set_lock(handle, F_UNLCK);
            close(handle);
            held.erase(h);
            return;
        }
}
