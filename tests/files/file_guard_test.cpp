// The save lock of a folder, against another program that holds it.
#include "files/dosfile.h"
#include "files/file_guard.h"
#include "tests/support/lock_holder.h"
#include "tests/support/temp_folder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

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

// The same bytes fingerprint alike however they come in pieces; one byte
// other, and they do not.
TEST(Fingerprint, TheSameBytesInAnyPiecesAndOneByteOther) {
    std::mt19937 random(30);
    std::string bytes(5000, '\0');
    for (char &c : bytes)
        c = char(random());
    auto print_of = [](const std::string &b, const std::vector<std::size_t> &pieces) {
        DOS_FINGERPRINT print;
        std::size_t at = 0;
        for (std::size_t i = 0; at < b.size(); ++i) {
            std::size_t n = std::min(pieces[i % pieces.size()], b.size() - at);
            fingerprint_add(print, b.data() + at, n);
            at += n;
        }
        return fingerprint_value(print);
    };
    const std::uint64_t whole = print_of(bytes, {bytes.size()});
    for (const std::vector<std::size_t> &pieces : std::vector<std::vector<std::size_t>>{
             {1}, {7}, {31}, {32}, {33}, {64, 0, 5}, {4096}, {3, 29, 100}})
        EXPECT_EQ(print_of(bytes, pieces), whole) << pieces[0];
    for (std::size_t at : {std::size_t(0), std::size_t(31), std::size_t(4990), bytes.size() - 1}) {
        std::string other = bytes;
        other[at] = char(other[at] ^ 1);
        EXPECT_NE(print_of(other, {33}), whole) << at;
    }
    EXPECT_NE(print_of(bytes.substr(0, 4999), {33}), whole);
    EXPECT_NE(print_of(bytes + '\0', {33}), whole);
}

class Stamp : public TempFolder {};

// A stamped read stamps the file as dos_stamp does, read to its end, in part
// or not at all: it stamps the file's bytes on the disk, whatever text mode
// makes of them, and keeps every one of them when asked. A file changed in
// place is another; no file is told as dos_stamp tells it.
TEST_F(Stamp, AReadStampsTheFileAsItIsOnTheDisk) {
    std::mt19937 random(31);
    std::string bytes(100000, '\0');
    for (char &c : bytes)
        c = char(random());
    bytes[5] = '\r';
    bytes[70000] = 26; // text mode ends here
    put("x.dat", bytes);
    const DOS_STAMP whole = dos_stamp("x.dat");
    ASSERT_EQ(whole.error, 0);
    EXPECT_EQ(whole.size, bytes.size());
    for (std::size_t take : {0, 1, 40, 8192, 100000}) {
        SCOPED_TRACE(take);
        DOS_READ file;
        std::string kept;
        ASSERT_TRUE(dos_open_read("x.dat", file, &kept));
        std::vector<char> into(take);
        EXPECT_LE(dos_read(file, into.data(), take), take);
        DOS_STAMP stamp;
        dos_close_read(file, &stamp);
        EXPECT_TRUE(dos_same_stamp(stamp, whole));
        EXPECT_EQ(kept, bytes);
    }
    {
        std::fstream file("x.dat", std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(90000);
        file.put(char(bytes[90000] ^ 1));
    }
    EXPECT_FALSE(dos_same_stamp(dos_stamp("x.dat"), whole));

    DOS_READ missing;
    EXPECT_FALSE(dos_open_read("none.dat", missing));
    DOS_STAMP none;
    dos_close_read(missing, &none);
    EXPECT_EQ(none.error, ENOENT);
    EXPECT_TRUE(dos_same_stamp(none, dos_stamp("none.dat")));
}

} // namespace
