#pragma once
// Another program that shares the files: it holds a write lock on the whole
// of one file (a record lock, which the programs' open-file locks meet too)
// until the test tells it to let go, and removes the file just before when
// told so, as a save that ends removes the folder's lock file. And what a
// test looks at to know that a call of its own is waiting on such a lock:
// the files this process has open, the lock requests the kernel holds up.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

class LOCK_HOLDER {
  public:
    LOCK_HOLDER() = default;
    LOCK_HOLDER(const LOCK_HOLDER &) = delete;
    LOCK_HOLDER &operator=(const LOCK_HOLDER &) = delete;
    ~LOCK_HOLDER() { release(); }

    // The file at path (made when missing) locked by a process of its own
    // by the time this returns.
    ::testing::AssertionResult start(const std::string &path) {
        int ready[2], told[2];
        if (pipe2(ready, O_CLOEXEC) != 0) return ::testing::AssertionFailure() << "no pipe";
        if (pipe2(told, O_CLOEXEC) != 0) {
            close(ready[0]);
            close(ready[1]);
            return ::testing::AssertionFailure() << "no pipe";
        }
        const char *name = path.c_str();
        pid = fork();
        if (pid == 0) {
            // A test killed at its time-out takes its holder with it.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            int fd = open(name, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            char answer = fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
            if (write(ready[1], &answer, 1) != 1) _exit(1);
            char word = 0;
            if (read(told[0], &word, 1) == 1 && word == 'r') unlink(name);
            _exit(0); // the lock goes with the process
        }
        close(ready[1]);
        close(told[0]);
        tell = told[1];
        char answer = 'n';
        bool got = pid > 0 && read(ready[0], &answer, 1) == 1;
        close(ready[0]);
        if (!got || answer != 'y') {
            release();
            return ::testing::AssertionFailure() << "no other program could lock " << path;
        }
        return ::testing::AssertionSuccess();
    }

    // Lets go of the lock, the file removed first when remove_file; the
    // lock is gone when this returns.
    void release(bool remove_file = false) {
        if (tell >= 0) {
            char word = remove_file ? 'r' : 'k';
            if (write(tell, &word, 1) != 1) {
            } // a holder that is gone has let go already
            close(tell);
            tell = -1;
        }
        if (pid > 0) waitpid(pid, nullptr, 0);
        pid = -1;
    }

    // The holder's process, as the kernel names a lock's owner.
    pid_t process() const { return pid; }

  private:
    pid_t pid = -1;
    int tell = -1;
};

// Whether pred comes true within seconds, looked at every millisecond.
inline bool comes_true(const std::function<bool()> &pred, int seconds = 10) {
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);;) {
        if (pred()) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// How many of this process's open files are the file that path names now.
inline int opened_here(const std::string &path) {
    struct stat named;
    if (stat(path.c_str(), &named) != 0) return 0;
    int count = 0;
    std::error_code failed;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd", failed)) {
        struct stat open_file;
        if (stat(entry.path().c_str(), &open_file) == 0 && open_file.st_dev == named.st_dev &&
            open_file.st_ino == named.st_ino)
            ++count;
    }
    return count;
}

// Whether the kernel holds up a lock request on the file that path names:
// someone waits for its lock.
inline bool lock_waited_for(const std::string &path) {
    struct stat named;
    if (stat(path.c_str(), &named) != 0) return false;
    // Each lock is "N: [-> ]KIND ADVISORY TYPE PID MAJOR:MINOR:INODE START END",
    // the device in hex; "->" marks a request that waits.
    char file[64];
    std::snprintf(file, sizeof file, " %02x:%02x:%llu ", major(named.st_dev), minor(named.st_dev),
                  static_cast<unsigned long long>(named.st_ino));
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);)
        if (line.find(" -> ") != std::string::npos && (line + " ").find(file) != std::string::npos)
            return true;
    return false;
}
