#include "files/dosfile.h"
#include "image/vem.h"
#include "pager/edit.h"
#include "records/pager_info.h"
#include "records/records.h"
#include "setup/setup.h"
#include "tests/support/file_system_hooks.h"
#include "tests/support/lock_holder.h"
#include "tests/support/read_only_folder.h"
#include "tests/support/temp_folder.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <thread>

namespace {

class SafeSave : public TempFolder {
  protected:
    void SetUp() override {
        TempFolder::SetUp();
        read_pager("none");
        headless_clear_tones();
    }
    void TearDown() override {
        read_only.give_back();
        for (const auto &m : mounts)
            umount2(m.c_str(), MNT_DETACH);
        TempFolder::TearDown();
    }

    // The folder becomes read-only for this process, root included.
    bool make_read_only(const std::string &path) { return read_only.make(path); }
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

    READ_ONLY_FOLDERS read_only;
    std::vector<std::string> mounts;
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

// A record name in another letter case than the file that is there saves
// that file, and its backup goes beside it under the file's own name: one
// record is never two names. A backup there already in another case is the
// one kept.
TEST_F(SafeSave, ANameInAnotherLetterCaseSavesTheRecordThatIsThere) {
    struct CASE {
        std::vector<std::string> there; // files in data/ before the save
        const char *saved_as;
        const char *listing; // of data/ after it
        const char *dat, *old;
    };
    const CASE CASES[] = {
        {{"ret1.dat"}, "RET1", "ret1.dat ret1.old", "data/ret1.dat", "data/ret1.old"},
        {{"RET1.DAT"}, "ret1", "RET1.DAT RET1.old", "data/RET1.DAT", "data/RET1.old"},
        {{"Ret1.dat", "RET1.OLD"}, "ret1", "RET1.OLD Ret1.dat", "data/Ret1.dat", "data/RET1.OLD"},
        {{}, "RET1", "RET1.dat", "data/RET1.dat", nullptr},
    };
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.saved_as + std::string(" as ") + c.dat);
        std::filesystem::remove_all("data");
        std::filesystem::create_directory("data");
        for (const std::string &name : c.there)
            put("data/" + name, dos("begin edit\n\tsecurity_code=11111\nend edit;\n"));
        std::strcpy(pager_info.security_code, "22222");
        ASSERT_TRUE(write_pager_record(pager_info, c.saved_as).saved);
        EXPECT_EQ(listing("data"), c.listing);
        EXPECT_NE(get(c.dat).find("=22222\r\n"), std::string::npos);
        if (c.old) {
            EXPECT_NE(get(c.old).find("=11111\r\n"), std::string::npos);
        }
    }
    // The setup's backup follows its file the same way.
    std::filesystem::remove_all("data");
    put("SETUP.DAT", dos("begin setup\n\tsecurity_code=11111\nend setup;\n"));
    PRINTER_INFO setup;
    read_printer_record(setup);
    EXPECT_TRUE(write_printer_record(setup).saved);
    EXPECT_EQ(listing("."), "SETUP.DAT SETUP.old");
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

// A save waits for another program's save of the same folder, seconds if it
// must, and goes through once that one ends: here the other program lets go
// a second after this save began to wait for it.
TEST_F(SafeSave, ASaveWaitsForAnotherProgramsSaveToEnd) {
    two_versions();
    const std::string lock_file = std::string("data/") + LOCK_FILE;
    LOCK_HOLDER other;
    ASSERT_TRUE(other.start(lock_file));
    std::thread other_ends([&] {
        comes_true([&] { return opened_here(lock_file) > 0; });
        std::this_thread::sleep_for(std::chrono::seconds(1));
        other.release(true);
    });
    bool saved = write_pager("x");
    other_ends.join();
    EXPECT_TRUE(saved) << "the save gave up waiting for the other program's";
    EXPECT_EQ(tones(), 0u);
    EXPECT_NE(get("data/x.dat").find("=33333\r\n"), std::string::npos);
    EXPECT_EQ(get("data/x.old"), before_dat);
    EXPECT_EQ(listing("data"), "x.dat x.old");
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

// A save begun and given up: what the next save clears away before it
// writes, and nothing else.
void begin_and_give_up(const char *path, const char *backup) {
    FILE *f = dos_fopen_replace(path, backup, "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
}

// Where a save puts the new version in place: by exchanging two names, by a
// hard link, or by renames alone.
struct SAVE_PATH {
    const char *name;
    int link_error;           // every hard link fails with it; 0: links work
    bool no_exchange;         // the file system cannot exchange two names
    bool record_always_there; // the record has its name at every moment
    bool version_aside;       // some moment has the version before under another name only
};

void PrintTo(const SAVE_PATH &p, std::ostream *os) {
    *os << p.name;
}

const SAVE_PATH SAVE_PATHS[] = {
    {"exchange", 0, false, true, true},
    {"hard_link", 0, true, true, true},
    {"renames", EPERM, true, false, false},
};

class SavePath : public SafeSave, public ::testing::WithParamInterface<SAVE_PATH> {
  protected:
    void TearDown() override {
        use_path(false);
        SafeSave::TearDown();
    }
    void use_path(bool on) {
        link_fails_with = on ? GetParam().link_error : 0;
        exchange_fails = on && GetParam().no_exchange;
    }
    // A save of version n of data/k.dat in a process of its own, which gets
    // signal just before its naming call number `call`. It exits with 10 and
    // the commit's result.
    pid_t start_save(int n, int call, int signal) {
        pid_t child = fork();
        if (child == 0) {
            use_path(true);
            FILE *f = dos_fopen_replace("data/k.dat", "data/k.old", "wb");
            if (!f) _exit(1);
            std::string text = version_text(n);
            std::fwrite(text.data(), 1, text.size(), f);
            stop_before_call(call, signal);
            _exit(10 + dos_commit(f));
        }
        return child;
    }
    // The versions held by the files beside the record and its backup.
    static std::vector<int> leftovers() {
        std::vector<int> versions;
        for (const auto &entry : std::filesystem::directory_iterator("data")) {
            std::string name = entry.path().filename().string();
            if (name != "k.dat" && name != "k.old")
                versions.push_back(version_of(get(entry.path())));
        }
        return versions;
    }
};

// A save killed at each of its moments in turn: the record is always one
// version whole (or, with renames alone, missing until the next save), and
// the next save finds the version before it as the backup, also where the
// dead save left it under another name only, clearing away everything else.
// Such a leftover waits while the backup cannot take it.
TEST_P(SavePath, NoVersionIsLostWhereverASaveDies) {
    bool aside = false;
    for (int call = 1; call < 20; ++call) {
        SCOPED_TRACE("killed before naming call " + std::to_string(call));
        std::filesystem::remove_all("data");
        std::filesystem::create_directories("data");
        save_version(0);
        save_version(1);
        int status = 0;
        waitpid(start_save(2, call, SIGKILL), &status, 0);
        int now = version_of(get("data/k.dat"));
        if (GetParam().record_always_there || exists("data/k.dat")) {
            ASSERT_TRUE(now == 1 || now == 2) << listing("data");
        }
        std::vector<int> left = leftovers();
        if (now == 2 && version_of(get("data/k.old")) != 1) {
            ASSERT_EQ(std::count(left.begin(), left.end(), 1), 1) << listing("data");
            aside = true;
            std::filesystem::rename("data/k.old", "k.old");
            std::filesystem::create_directory("data/k.old");
            begin_and_give_up("data/k.dat", "data/k.old");
            left = leftovers();
            EXPECT_EQ(std::count(left.begin(), left.end(), 1), 1) << listing("data");
            std::filesystem::remove("data/k.old");
            std::filesystem::rename("k.old", "data/k.old");
        }
        begin_and_give_up("data/k.dat", "data/k.old");
        now = version_of(get("data/k.dat"));
        EXPECT_TRUE(now == 1 || now == 2);
        EXPECT_EQ(version_of(get("data/k.old")), now - 1);
        EXPECT_EQ(listing("data"), "k.dat k.old");
        if (WIFEXITED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 10 + DOS_COMMIT_REPLACED); // it ran to its end
            break;
        }
    }
    EXPECT_EQ(aside, GetParam().version_aside);
}

// A save stopped at each of its moments in turn, while another begins: the
// other clears away nothing of the living one's, which ends as if alone.
TEST_P(SavePath, ASaveClearsAwayNothingOfALivingOne) {
    std::filesystem::create_directories("data");
    for (int call = 1; call < 20; ++call) {
        SCOPED_TRACE("stopped before naming call " + std::to_string(call));
        save_version(0);
        save_version(1);
        int status = 0;
        pid_t child = start_save(2, call, SIGSTOP);
        waitpid(child, &status, WUNTRACED);
        std::string files = listing("data");
        if (WIFSTOPPED(status)) {
            begin_and_give_up("data/k.dat", "data/k.old");
            EXPECT_EQ(listing("data"), files);
            kill(child, SIGCONT);
            waitpid(child, &status, 0);
        }
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 10 + DOS_COMMIT_REPLACED);
        EXPECT_EQ(version_of(get("data/k.dat")), 2);
        EXPECT_EQ(version_of(get("data/k.old")), 1);
        EXPECT_EQ(listing("data"), "k.dat k.old");
        if (files == "k.dat k.old") break; // it never stopped: its end
    }
}

// A backup that cannot take the version before: the new version is saved,
// the backup is left as it is, and the caller learns the real reason.
TEST_P(SavePath, ABackupNotMadeIsToldWithItsReason) {
    struct BLOCKER {
        const char *name;
        int error;
    };
    const BLOCKER blockers[] = {{"folder", EISDIR}, {"mount point", EBUSY}};
    PAGER_INFO record;
    pager_defaults(record);
    for (const BLOCKER &b : blockers) {
        SCOPED_TRACE(b.name);
        std::filesystem::remove_all("data");
        std::strcpy(record.security_code, "11111");
        write_pager_record(record, "x");
        std::strcpy(record.security_code, "22222");
        write_pager_record(record, "x");
        if (b.error == EISDIR) {
            std::filesystem::remove("data/x.old");
            std::filesystem::create_directories("data/x.old/inside");
        } else {
            put("kept", "kept");
            std::string full = std::filesystem::absolute("data/x.old").string();
            if (mount(std::filesystem::absolute("kept").c_str(), full.c_str(), nullptr, MS_BIND,
                      nullptr) != 0)
                continue; // no mounts here
            mounts.push_back(full);
        }
        std::strcpy(record.security_code, "33333");
        use_path(true);
        RECORD_SAVE save = write_pager_record(record, "x");
        use_path(false);
        EXPECT_TRUE(save.saved);
        EXPECT_FALSE(save.backup_kept);
        EXPECT_EQ(save.backup_error, b.error) << std::strerror(save.backup_error);
        EXPECT_NE(get("data/x.dat").find("=33333\r\n"), std::string::npos);
        if (b.error == EISDIR)
            EXPECT_TRUE(std::filesystem::is_directory("data/x.old/inside"));
        else
            EXPECT_EQ(get("data/x.old"), "kept");
        EXPECT_EQ(listing("data"), "x.dat x.old");
        if (b.error == EBUSY) {
            umount2(mounts.back().c_str(), MNT_DETACH);
            mounts.pop_back();
        }
    }
}

// A backup that is a second name of the record's own file: the rename onto
// it does nothing, and yet the backup ends as the version before, alone.
TEST_P(SavePath, ABackupSharingTheRecordsFileBecomesTheVersionBefore) {
    std::filesystem::create_directories("data");
    save_version(1);
    ASSERT_EQ(::link("data/k.dat", "data/k.old"), 0);
    use_path(true);
    FILE *f = dos_fopen_replace("data/k.dat", "data/k.old", "wb");
    ASSERT_NE(f, nullptr);
    std::string text = version_text(2);
    std::fwrite(text.data(), 1, text.size(), f);
    EXPECT_EQ(dos_commit(f), DOS_COMMIT_REPLACED);
    use_path(false);
    EXPECT_EQ(version_of(get("data/k.dat")), 2);
    EXPECT_EQ(version_of(get("data/k.old")), 1);
    EXPECT_EQ(listing("data"), "k.dat k.old");
}

INSTANTIATE_TEST_SUITE_P(Saves, SavePath, ::testing::ValuesIn(SAVE_PATHS),
                         [](const auto &info) { return std::string(info.param.name); });

// Whatever stands at a record's name that is not a regular file stays where
// it is, as it is: the save fails and tells why, the backup stays too.
TEST_F(SafeSave, OnlyARegularFileIsReplaced) {
    struct NOT_A_FILE {
        const char *name;
        int error;
        bool (*make)(const char *path);
    };
    const NOT_A_FILE cases[] = {
        {"folder", EISDIR,
         [](const char *p) {
             put(std::string(p) + "/inside", "inside");
             return true;
         }},
        {"pipe", EINVAL, [](const char *p) { return mkfifo(p, 0666) == 0; }},
        {"socket", EINVAL,
         [](const char *p) {
             sockaddr_un address = {};
             address.sun_family = AF_UNIX;
             std::strcpy(address.sun_path, p);
             int fd = socket(AF_UNIX, SOCK_STREAM, 0);
             bool bound = bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
             close(fd);
             return bound;
         }},
        {"device", EINVAL,
         [](const char *p) { return mknod(p, S_IFCHR | 0666, makedev(1, 3)) == 0; }},
        {"link to a record elsewhere", ELOOP,
         [](const char *p) { return symlink("../elsewhere.dat", p) == 0; }},
        {"link to nothing", ELOOP, [](const char *p) { return symlink("nowhere.dat", p) == 0; }},
    };
    PAGER_INFO record;
    pager_defaults(record);
    for (const NOT_A_FILE &c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all("data");
        put("data/x.old", "older");
        put("elsewhere.dat", "the record kept elsewhere");
        if (!c.make("data/x.dat")) continue; // not to be made here
        struct stat before, after;
        ASSERT_EQ(lstat("data/x.dat", &before), 0);
        RECORD_SAVE save = write_pager_record(record, "x");
        EXPECT_FALSE(save.saved);
        EXPECT_EQ(save.error, c.error) << std::strerror(save.error);
        ASSERT_EQ(lstat("data/x.dat", &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        // A pipe moved there would never be read to its end.
        ASSERT_TRUE(
            std::filesystem::is_regular_file(std::filesystem::symlink_status("data/x.old")));
        EXPECT_EQ(get("data/x.old"), "older");
        EXPECT_EQ(get("elsewhere.dat"), "the record kept elsewhere");
        EXPECT_EQ(listing("data"), "x.dat x.old");
        if (c.error == EISDIR) {
            EXPECT_EQ(get("data/x.dat/inside"), "inside");
        }
    }
}

// Kept reads that killed writes left are cleared away by the next write in
// their folder, but not a living write's, nor what is no kept read.
TEST_F(SafeSave, KeptReadsLeftByKilledWritesGoWithTheNextWrite) {
    std::filesystem::create_directories("data/reads");
    put("data/reads/u.dat.AbC123", "a record's leftover");
    put("data/reads/notes.img.backup~", "no kept read's");
    std::string image(128, '\x5A');
    // Each writer stops or dies just before its file takes its name.
    auto start_write = [&image](const std::string &name, int signal) {
        pid_t child = fork();
        if (child == 0) {
            stop_before_call(1, signal);
            std::string path = "data\\reads\\" + name;
            _exit(dos_write_new(path.c_str(), image.data(), image.size()) == 0 ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, WUNTRACED);
        return child;
    };
    // The names beside the two that are no kept reads'.
    auto reads = [] {
        std::string names;
        for (const auto &entry : std::filesystem::directory_iterator("data/reads")) {
            std::string name = entry.path().filename().string();
            if (name != "u.dat.AbC123" && name != "notes.img.backup~")
                names += (names.empty() ? "" : " ") + name.substr(0, name.find(".img") + 5);
        }
        return names;
    };
    for (const char *name : {"a.img", "b.img", "c.img"}) {
        start_write(name, SIGKILL);
        EXPECT_EQ(reads(), std::string(name) + "."); // the one before went
    }
    pid_t living = start_write("live.img", SIGSTOP);
    EXPECT_EQ(reads(), "live.img.");
    EXPECT_EQ(dos_write_new("data\\reads\\next.img", image.data(), image.size()), 0);
    std::string left = reads();
    EXPECT_TRUE(left == "live.img. next.img" || left == "next.img live.img.") << left;

    kill(living, SIGCONT);
    int status = 0;
    waitpid(living, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(listing("data/reads"), "live.img next.img notes.img.backup~ u.dat.AbC123");
    EXPECT_EQ(get("data/reads/live.img"), image);
    EXPECT_EQ(get("data/reads/next.img"), image);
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
