#include "image/vem.h"
#include "pager/edit.h"
#include "platform/dosfile.h"
#include "records/pager_info.h"
#include "records/records.h"
#include "tests/support/temp_folder.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

// Hard links as the file system makes them, or every one refused with an
// error number, as on a disk that has none.
int link_fails_with = 0;
extern "C" int link(const char *from, const char *to) noexcept {
    if (link_fails_with) {
        errno = link_fails_with;
        return -1;
    }
    return linkat(AT_FDCWD, from, AT_FDCWD, to, 0);
}

// Names exchanged in one step as the file system does it, or not at all, as
// on a file system that cannot.
bool exchange_fails = false;
extern "C" int renameat2(int from_dir, const char *from, int to_dir, const char *to,
                         unsigned flags) noexcept {
    if (exchange_fails && (flags & RENAME_EXCHANGE)) {
        errno = EINVAL;
        return -1;
    }
    return int(syscall(SYS_renameat2, from_dir, from, to_dir, to, flags));
}

namespace {

class SafeSave : public TempFolder {
  protected:
    void SetUp() override {
        TempFolder::SetUp();
        read_pager("none");
        headless_clear_tones();
    }
    void TearDown() override {
        for (const auto &m : mounts)
            umount2(m.c_str(), MNT_DETACH);
        for (const auto &p : locked)
            chmod(p.c_str(), 0755);
        TempFolder::TearDown();
    }

    // The folder becomes read-only for this process, root included: a
    // read-only bind mount for root, who ignores permission bits.
    bool make_read_only(const std::string &path) {
        if (geteuid() != 0) {
            locked.push_back(path);
            return chmod(path.c_str(), 0555) == 0;
        }
        std::string full = std::filesystem::absolute(path).string();
        if (mount(full.c_str(), full.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
        mounts.push_back(full);
        return mount(nullptr, full.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) ==
               0;
    }
    // A 16 KiB disk at path; false when none can be mounted here.
    bool small_disk(const std::string &path) {
        std::filesystem::create_directory(path);
        std::string full = std::filesystem::absolute(path).string();
        if (mount("tmpfs", full.c_str(), "tmpfs", 0, "size=16k") != 0) return false;
        mounts.push_back(full);
        return true;
    }

    // A saved pager record with its backup, told apart by security code.
    void two_versions() {
        std::strcpy(pager_info.security_code, "11111");
        write_pager("x");
        std::strcpy(pager_info.security_code, "22222");
        write_pager("x");
        before_dat = get("data/x.dat");
        before_old = get("data/x.old");
        ASSERT_NE(before_dat.find("=22222\r\n"), std::string::npos);
        ASSERT_NE(before_old.find("=11111\r\n"), std::string::npos);
        std::strcpy(pager_info.security_code, "33333");
        headless_clear_tones();
    }
    void expect_unchanged() {
        EXPECT_EQ(tones(), 1u);
        EXPECT_EQ(get("data/x.dat"), before_dat);
        EXPECT_EQ(get("data/x.old"), before_old);
        EXPECT_EQ(listing("data"), "x.dat x.old");
    }

    std::vector<std::string> mounts, locked;
    std::string before_dat, before_old;
};

TEST_F(SafeSave, EachSaveKeepsThePreviousVersion) {
    const char *codes[] = {"11111", "22222", "33333"};
    for (int i = 0; i < 3; ++i) {
        std::strcpy(pager_info.security_code, codes[i]);
        headless_clear_tones();
        write_pager("x");
        EXPECT_EQ(tones(), i == 0 ? 1u : 0u); // only the first save has no previous version
        EXPECT_NE(get("data/x.dat").find(std::string("=") + codes[i] + "\r\n"), std::string::npos);
        if (i > 0) {
            EXPECT_NE(get("data/x.old").find(std::string("=") + codes[i - 1] + "\r\n"),
                      std::string::npos);
        }
    }
    EXPECT_EQ(listing("data"), "x.dat x.old");
}

TEST_F(SafeSave, FilesChangeOnlyWhenTheSaveEnds) {
    two_versions();
    FILE *handle = write_db("data\\x");
    ASSERT_NE(handle, nullptr);
    std::fprintf(handle, "begin edit\n\tsecurity_code=33333\n");
    std::fflush(handle);
    // A program that died here would leave both versions as they are.
    EXPECT_EQ(get("data/x.dat"), before_dat);
    EXPECT_EQ(get("data/x.old"), before_old);
    std::fprintf(handle, "end edit;\n");
    close_db(handle);
    EXPECT_EQ(tones(), 0u);
    EXPECT_EQ(get("data/x.dat"), "begin edit\r\n\tsecurity_code=33333\r\nend edit;\r\n");
    EXPECT_EQ(get("data/x.old"), before_dat);
}

TEST_F(SafeSave, ReadOnlyFolderLeavesBothFiles) {
    two_versions();
    if (!make_read_only("data")) GTEST_SKIP() << "no read-only mount possible here";
    write_pager("x");
    expect_unchanged();
    // A first save there sounds once too, and makes nothing.
    headless_clear_tones();
    write_pager("y");
    EXPECT_EQ(tones(), 1u);
    EXPECT_EQ(listing("data"), "x.dat x.old");
}

TEST_F(SafeSave, FullDiskLeavesBothFiles) {
    bool disk = small_disk("data");
    two_versions();
    if (disk) {
        // Fill what is left of the disk.
        FILE *filler = std::fopen("data/filler", "wb");
        ASSERT_NE(filler, nullptr);
        char block[1024] = {};
        while (std::fwrite(block, 1, sizeof block, filler) == sizeof block &&
               std::fflush(filler) == 0) {
        }
        std::fclose(filler);
        write_pager("x");
        std::filesystem::remove("data/filler");
    } else {
        // No disk of our own: a file size limit fails the writes instead.
        rlimit previous_limit;
        getrlimit(RLIMIT_FSIZE, &previous_limit);
        rlimit small = {64, previous_limit.rlim_max};
        auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &small);
        write_pager("x");
        setrlimit(RLIMIT_FSIZE, &previous_limit);
        std::signal(SIGXFSZ, previous_handler);
    }
    expect_unchanged();
}

struct BACKUP_CASE {
    const char *name;
    int link_error;     // every hard link fails with it; 0: links work
    bool backup_folder; // a folder stands where the backup belongs
    bool no_exchange;   // the file system cannot exchange two names
};

void PrintTo(const BACKUP_CASE &c, std::ostream *os) {
    *os << c.name;
}

class BackupCase : public SafeSave, public ::testing::WithParamInterface<BACKUP_CASE> {
  protected:
    void TearDown() override {
        link_fails_with = 0;
        exchange_fails = false;
        SafeSave::TearDown();
    }
};

// Where the previous version cannot be kept the new one is saved all the
// same, with the tone; where it can, by a link or else by a rename, it is
// the backup.
TEST_P(BackupCase, NewVersionIsSavedWhetherOrNotTheBackupCanBeMade) {
    const BACKUP_CASE &c = GetParam();
    two_versions();
    if (c.backup_folder) {
        std::filesystem::remove("data/x.old");
        std::filesystem::create_directories("data/x.old/inside");
    }
    link_fails_with = c.link_error;
    exchange_fails = c.no_exchange;
    EXPECT_TRUE(write_pager("x"));
    link_fails_with = 0;
    exchange_fails = false;
    EXPECT_EQ(tones(), c.backup_folder ? 1u : 0u);
    EXPECT_NE(get("data/x.dat").find("=33333\r\n"), std::string::npos);
    if (c.backup_folder)
        EXPECT_TRUE(std::filesystem::is_directory("data/x.old/inside"));
    else
        EXPECT_EQ(get("data/x.old"), before_dat);
    EXPECT_EQ(listing("data"), "x.dat x.old"); // nothing left over beside them
    std::memset(&pager_info, 0, sizeof pager_info);
    read_pager("x");
    EXPECT_STREQ(pager_info.security_code, "33333");
}

INSTANTIATE_TEST_SUITE_P(
    Saves, BackupCase,
    ::testing::Values(BACKUP_CASE{"backup_folder", 0, true, false},
                      BACKUP_CASE{"no_exchange", 0, false, true},
                      BACKUP_CASE{"no_exchange_backup_folder", 0, true, true},
                      BACKUP_CASE{"no_hard_links", EPERM, false, true},
                      BACKUP_CASE{"no_hard_links_backup_folder", EPERM, true, true},
                      BACKUP_CASE{"link_error", EIO, false, true},
                      BACKUP_CASE{"link_error_backup_folder", EIO, true, true}),
    [](const auto &info) { return std::string(info.param.name); });

// Saves killed at random moments: the record is always one version whole,
// the backup an earlier one whole, at most one temporary file is left, and
// the next save clears it away.
std::string version_text(int n) {
    std::string text = "version " + std::to_string(n) + "\n";
    while (text.size() < 60000)
        text += "line of version " + std::to_string(n) + "\n";
    return text + "end\n";
}

int version_of(const std::string &text) {
    for (int n : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9})
        if (text == version_text(n)) return n;
    return -1;
}

void save_version(int n) {
    FILE *f = dos_fopen_replace("data/k.dat", "data/k.old", "wb");
    if (!f) return;
    std::string text = version_text(n);
    std::fwrite(text.data(), 1, text.size(), f);
    dos_commit(f);
}

TEST_F(SafeSave, SavesKilledAtRandomLoseNothing) {
    std::filesystem::create_directories("data");
    save_version(0);
    save_version(1);
    std::mt19937 random(22);
    for (int kill_number = 0; kill_number < 40; ++kill_number) {
        SCOPED_TRACE(kill_number);
        int before = version_of(get("data/k.dat"));
        pid_t child = fork();
        if (child == 0) {
            for (int n = before + 1;; ++n)
                save_version(n % 10);
        }
        usleep(useconds_t(random() % 4000));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        int now = version_of(get("data/k.dat"));
        int backup = version_of(get("data/k.old"));
        ASSERT_GE(now, 0) << "the record is not one version whole";
        ASSERT_GE(backup, 0) << "the backup is not one version whole";
        EXPECT_NE(now, backup);
        std::string files = listing("data");
        EXPECT_LE(std::count(files.begin(), files.end(), ' '), 2) << files;
    }
    save_version(0);
    EXPECT_EQ(listing("data"), "k.dat k.old");
}

} // namespace
