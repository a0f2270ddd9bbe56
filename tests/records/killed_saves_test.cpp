// Saves of a pager record killed at random moments, 500 times on each way a
// save puts the new version in place: the record is always one version whole
// (with renames alone it may be missing until the next save), and after the
// next save has begun the version before it is the backup and nothing is
// left beside them. Each way prints what the killed saves left.
#include "files/dosfile.h"
#include "pager/edit.h"
#include "records/records.h"
#include "tests/support/file_system_hooks.h"
#include "tests/support/temp_folder.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct SAVE_PATH {
    const char *name;
    int link_error;           // every hard link fails with it; 0: links work
    bool no_exchange;         // the file system cannot exchange two names
    bool record_always_there; // the record has its name at every moment
};

void PrintTo(const SAVE_PATH &p, std::ostream *os) {
    *os << p.name;
}

// Version n of the record: its security code is n.
PAGER_INFO version(int n) {
    PAGER_INFO info;
    pager_defaults(info);
    std::snprintf(info.security_code, sizeof info.security_code, "%d", n % 1000000);
    return info;
}

class KilledSaves : public TempFolder, public ::testing::WithParamInterface<SAVE_PATH> {
  protected:
    // The version whose file text is exactly text; -1 for none.
    int version_of(const std::string &text) {
        size_t at = text.find("security_code=");
        if (at == std::string::npos) return -1;
        int n = std::atoi(text.c_str() + at + 14);
        auto known = texts.find(n);
        if (known == texts.end()) {
            char *bytes = nullptr;
            size_t size = 0;
            FILE *f = open_memstream(&bytes, &size);
            print_pager(version(n), f);
            std::fclose(f);
            known = texts.emplace(n, dos(std::string(bytes, size))).first;
            std::free(bytes);
        }
        return known->second == text ? n : -1;
    }
    std::map<int, std::string> texts;
};

std::vector<std::string> leftovers() {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator("data")) {
        std::string name = entry.path().filename().string();
        // The folder's lock file of a killed save holds no version; the next
        // save of the folder takes it and removes it.
        if (name != "k.dat" && name != "k.old" && name != LOCK_FILE) names.push_back(name);
    }
    return names;
}

TEST_P(KilledSaves, NoRecordIsMixedAndNoVersionLost) {
    const SAVE_PATH &path = GetParam();
    write_pager_record(version(1), "k");
    write_pager_record(version(2), "k");
    std::mt19937 random(1994);
    int kills = 0, mixed = 0, missing = 0, lost = 0, left = 0, aside = 0, stayed = 0;
    for (int round = 0; round < 500; ++round) {
        SCOPED_TRACE(round);
        int before = version_of(get("data/k.dat"));
        ASSERT_GT(before, 0);
        pid_t child = fork();
        if (child == 0) {
            link_fails_with = path.link_error;
            exchange_fails = path.no_exchange;
            for (int n = before + 1;; ++n)
                write_pager_record(version(n), "k");
        }
        usleep(useconds_t(random() % 3000));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        ++kills;

        int now = exists("data/k.dat") ? version_of(get("data/k.dat")) : 0;
        if (now < 0) ++mixed;
        if (now == 0) ++missing;
        std::vector<std::string> names = leftovers();
        if (!names.empty()) ++left;
        if (now > 0 && version_of(get("data/k.old")) != now - 1) ++aside;

        // The next save, begun and given up.
        FILE *f = write_db("data\\k");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
        now = version_of(get("data/k.dat"));
        if (now <= before - 1 || version_of(get("data/k.old")) != now - 1) ++lost;
        stayed += int(leftovers().size());
    }
    std::printf("%s: %d saves killed; %d mixed records, %d records missing until the next save, "
                "%d versions lost; %d left files beside the record, %d of them the version "
                "before only there; %d files left after the next save\n",
                path.name, kills, mixed, missing, lost, left, aside, stayed);
    EXPECT_EQ(mixed, 0);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(stayed, 0);
    if (path.record_always_there) {
        EXPECT_EQ(missing, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Saves, KilledSaves,
                         ::testing::Values(SAVE_PATH{"exchange", 0, false, true},
                                           SAVE_PATH{"hard_link", 0, true, true},
                                           SAVE_PATH{"renames", EPERM, true, false}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
