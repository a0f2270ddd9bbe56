// The save lock of a folder, against another program that holds it.
#include "files/file_guard.h"
#include "tests/support/lock_holder.h"
#include "tests/support/temp_folder.h"

#include <cerrno>
#include <cstring>
#include <thread>

namespace {

class FolderLock : public TempFolder {};

// A save that waited for another program's lock, while that program removed
// the lock file as it let go, holds the lock file that stands, not the one
// removed: a third program finds the folder locked. A lock on a removed file
// would leave the folder open to every other save at once.
TEST_F(FolderLock, TheLockTakenAfterAWaitIsOnTheLockFileThatStands) {
    std::filesystem::create_directories("data");
    const std::string lock_file = std::string("data/") + LOCK_FILE;
    LOCK_HOLDER other;
    ASSERT_TRUE(other.start(lock_file));
    int handle = -1, error = 0;
    std::thread save([&] {
        handle = dos_lock_folder("data\\x.dat", 10000);
        error = errno;
    });
    // The save has the other program's lock file open: it waits on it.
    bool waiting = comes_true([&] { return opened_here(lock_file) > 0; });
    other.release(true);
    save.join();
    ASSERT_TRUE(waiting) << "the save never opened the lock file";
    ASSERT_GE(handle, 0) << std::strerror(error);
    EXPECT_TRUE(exists(lock_file)) << "the lock is held on a lock file that was removed";
    int second = dos_lock_folder("data\\y.dat", 0), second_error = errno;
    EXPECT_EQ(second, -1) << "a second save took the folder as well";
    EXPECT_EQ(second_error, EWOULDBLOCK) << std::strerror(second_error);
    dos_unlock(second);
    dos_unlock(handle);
    EXPECT_FALSE(exists(lock_file));
    int again = dos_lock_folder("data\\y.dat", 0);
    EXPECT_GE(again, 0) << std::strerror(errno);
    dos_unlock(again);
}

// A save that gives up waiting learns which program holds the folder: the
// kernel names the owner of a process lock (another norvak's open-file lock
// has none, and is told as unknown).
TEST_F(FolderLock, AWaitThatRunsOutNamesTheProgramHoldingTheLock) {
    std::filesystem::create_directories("data");
    LOCK_HOLDER other;
    ASSERT_TRUE(other.start(std::string("data/") + LOCK_FILE));
    int holder = -1;
    EXPECT_EQ(dos_lock_folder("data\\x.dat", 20, &holder), -1);
    EXPECT_EQ(errno, EWOULDBLOCK) << std::strerror(errno);
    EXPECT_EQ(holder, other.process());
    other.release();

    int ours = dos_lock_folder("data\\x.dat", 0);
    ASSERT_GE(ours, 0) << std::strerror(errno);
    holder = -1;
    EXPECT_EQ(dos_lock_folder("data\\y.dat", 0, &holder), -1);
    EXPECT_EQ(holder, 0);
    dos_unlock(ours);
}

} // namespace
