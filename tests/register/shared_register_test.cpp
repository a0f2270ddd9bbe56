// One register that several benches share, as a shop with more than one
// bench has it: a SQLite file on this machine or a private PostgreSQL server
// over its Unix socket. Two benches, each its own process and data folder,
// give pagers the next free capcodes of one range at the same time; and the
// register's faults: a server that stops between a reservation and the end
// of its programming, and a register file that another program keeps locked.
#include "register/register.h"
#include "register/register_log.h"
#include "register/reservations.h"
#include "tests/support/private_postgres.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The first capcode of the range both benches give from, and its frame.
const long long FROM = 1300000;

PAGER_INFO config_with(long long capcode) {
    PAGER_INFO p;
    std::memset(&p, 0, sizeof p);
    std::snprintf(p.capcode_info[0].capcode, sizeof p.capcode_info[0].capcode, "%07lld", capcode);
    p.capcode_info[0].capcode_on[0] = '\xFB';
    for (int i = 1; i < 6; ++i)
        p.capcode_info[i].capcode_on[0] = ' ';
    std::strcpy(p.baud_rate, "1200");
    return p;
}

// A programming of record hospital with capcode 1 the pager's own.
PAGER_REQUEST request(const PAGER_INFO &config, const std::string &serial) {
    PAGER_REQUEST q;
    q.record = "hospital";
    q.pager = &config;
    q.individual[0] = true;
    q.serial = serial;
    return q;
}

RECORDED end_programming(const RESERVATION &r, const PAGER_INFO &config,
                         const std::string &serial) {
    LOG_ENTRY entry;
    entry.operation = "program";
    entry.record = "hospital";
    entry.config = &config;
    entry.serial = serial.c_str();
    return programming_ended(r, PROGRAMMED, false, entry);
}

DB_RESULT query(const std::string &sql) {
    std::string why;
    DATABASE *db = register_db(why);
    if (!db) {
        DB_RESULT none;
        none.status = DB_FAILED;
        none.why = why;
        return none;
    }
    return db_exec(db, sql);
}

std::string one_value(const std::string &sql) {
    DB_RESULT r = query(sql);
    EXPECT_EQ(r.status, DB_OK) << r.why;
    return r.rows.empty() || r.rows[0].empty() ? "" : r.rows[0][0].text;
}

std::size_t lines_in(const std::string &path) {
    std::string text = get(path);
    return std::size_t(std::count(text.begin(), text.end(), '\n'));
}

// A test in a folder of its own as bench0, the register closed and its
// settings as they were at the end.
class BenchTest : public ::testing::Test, protected WORK_FOLDER {
  protected:
    void SetUp() override {
        enter();
        setenv("NORVAK_BENCH", "bench0", 1);
    }
    void TearDown() override {
        register_close();
        unsetenv("NORVAK_REGISTER");
        unsetenv("NORVAK_BENCH");
        db_set_busy_ms(DB_BUSY_MS);
        leave();
    }
};

class SharedRegister : public BenchTest, public ::testing::WithParamInterface<DB_KIND> {
  protected:
    // The shared register as NORVAK_REGISTER names it: a file in the test's
    // folder, or a fresh database on the private server. False when the
    // server could not give one (the test has failed).
    bool share() {
        std::string target = (fs::current_path() / "register.db").string();
        if (GetParam() == DB_POSTGRES) {
            std::string why;
            target = private_postgres_database(why);
            if (target.empty()) {
                ADD_FAILURE() << why;
                return false;
            }
        }
        setenv("NORVAK_REGISTER", target.c_str(), 1);
        return true;
    }
};

#define SERVER_WHEN_ASKED()                                                                        \
    do {                                                                                           \
        if (GetParam() == DB_POSTGRES) PRIVATE_POSTGRES_OR_SKIP();                                 \
    } while (0)

std::string kind_name(const ::testing::TestParamInfo<DB_KIND> &info) {
    return info.param == DB_SQLITE ? "SqliteFile" : "Postgres";
}

// What one bench did, as its process writes it for the test: a line a pager,
// "PAGER CAPCODE", then "refused N" (the times another bench had the
// capcode first) and "done".
const int PAGERS = 200;

// The body of a bench's process: PAGERS pagers, each given the next free
// capcode of the range; one that the other bench reserved first is refused
// and the next one asked for. Its exit status says where it stopped.
[[noreturn]] void bench_process(int bench, int start, const std::string &report_path) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    std::string folder = "bench" + std::to_string(bench);
    char byte;
    if (read(start, &byte, 1) != 0 || chdir(folder.c_str()) != 0) _exit(2);
    setenv("NORVAK_BENCH", folder.c_str(), 1);
    FILE *report = std::fopen(report_path.c_str(), "w");
    if (!report) _exit(2);
    int given = 0, refused = 0;
    while (given < PAGERS && refused < 100 * PAGERS) {
        std::vector<long long> free;
        std::string why;
        if (!free_capcodes(FROM, 1, free, why) || free.size() != 1) _exit(3);
        PAGER_INFO config = config_with(free[0]);
        std::string serial = std::to_string(100000 * (bench + 1) + given);
        RESERVATION r = reserve_capcodes(request(config, serial));
        if (r.status == NO_REGISTER) {
            std::fprintf(report, "no register: %s\n", r.why.c_str());
            std::fclose(report);
            _exit(4);
        }
        if (r.status == HELD) {
            // Only the other bench can have it: this one's pagers are
            // programmed before it asks again.
            if (r.capcode != free[0] || r.holder.bench == folder) _exit(5);
            ++refused;
            continue;
        }
        RECORDED recorded = end_programming(r, config, serial);
        if (recorded.log_error != 0 || !recorded.why.empty()) _exit(6);
        std::fprintf(report, "%lld %lld\n", r.pager, free[0]);
        ++given;
    }
    std::fprintf(report, "refused %d\ndone\n", refused);
    _exit(std::fclose(report) == 0 && given == PAGERS ? 0 : 7);
}

// Two benches reserve pager after pager from one range at once: afterwards
// no capcode is held by two pagers, and every reservation is accounted for:
// each bench's pagers are in the register, programmed, holding the capcode
// the bench gave them, with an entry each in the register and in that
// bench's own CSV copy; and the capcodes given are the range's first ones
// with none left out.
TEST_P(SharedRegister, TwoBenchesReservingFromOneRangeNeverGiveACapcodeTwice) {
    SERVER_WHEN_ASKED();
    ASSERT_TRUE(share());
    std::string why;
    ASSERT_NE(register_db(why), nullptr) << why; // made before the benches start
    register_close();
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    pid_t benches[2];
    for (int b = 0; b < 2; ++b) {
        fs::create_directory("bench" + std::to_string(b));
        benches[b] = fork();
        ASSERT_GE(benches[b], 0);
        if (benches[b] == 0) {
            close(start[1]);
            bench_process(b, start[0], (fs::current_path() / ("report" + std::to_string(b))));
        }
    }
    // Both go when the pipe closes, so that their reservations interleave.
    close(start[0]);
    close(start[1]);
    for (pid_t bench : benches) {
        int status = 0;
        ASSERT_EQ(waitpid(bench, &status, 0), bench);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "bench process ended with " << status;
    }

    // What each bench says it gave.
    std::map<long long, long long> given; // capcode -> pager
    int refusals = 0;
    for (int b = 0; b < 2; ++b) {
        std::string report = get("report" + std::to_string(b));
        ASSERT_NE(report.find("done\n"), std::string::npos) << report;
        long long pager = 0, capcode = 0;
        int count = 0, refused = 0;
        for (const char *at = report.c_str(); *at;) {
            if (std::sscanf(at, "%lld %lld", &pager, &capcode) == 2) {
                EXPECT_TRUE(given.emplace(capcode, pager).second)
                    << "capcode " << capcode << " given twice";
                ++count;
            } else if (std::sscanf(at, "refused %d", &refused) == 1) {
                refusals += refused;
            }
            const char *next = std::strchr(at, '\n');
            at = next ? next + 1 : at + std::strlen(at);
        }
        EXPECT_EQ(count, PAGERS) << "bench" << b;
        // Its own CSV copy: its header and an entry a pager.
        EXPECT_EQ(lines_in("bench" + std::to_string(b) + "/data/log.csv"), PAGERS + 1u);
    }
    ASSERT_EQ(given.size(), 2u * PAGERS);
    // The range's first capcodes, none left out.
    long long expected = FROM;
    for (const auto &[capcode, pager] : given) {
        EXPECT_EQ(capcode, expected) << "a capcode of the range left out";
        expected = capcode + 8;
    }

    // The register agrees: one hold a capcode given, by the pager given it.
    DB_RESULT holds = query("SELECT capcode, pager FROM holds ORDER BY capcode");
    ASSERT_EQ(holds.status, DB_OK) << holds.why;
    ASSERT_EQ(holds.rows.size(), given.size());
    for (const DB_ROW &row : holds.rows) {
        auto found = given.find(std::stoll(row[0].text));
        ASSERT_NE(found, given.end()) << "capcode " << row[0].text << " held, never given";
        EXPECT_EQ(std::stoll(row[1].text), found->second) << "capcode " << row[0].text;
    }
    // Every pager programmed, its capcode its own and no other's.
    DB_RESULT pagers = query("SELECT id, capcode_1, state, bench FROM pagers ORDER BY id");
    ASSERT_EQ(pagers.status, DB_OK) << pagers.why;
    EXPECT_EQ(pagers.rows.size(), given.size());
    std::set<std::string> capcodes;
    std::map<std::string, int> by_bench;
    for (const DB_ROW &row : pagers.rows) {
        EXPECT_TRUE(capcodes.insert(row[1].text).second) << "capcode " << row[1].text << " twice";
        EXPECT_EQ(row[2].text, "programmed") << "pager " << row[0].text;
        EXPECT_EQ(given[std::stoll(row[1].text)], std::stoll(row[0].text));
        ++by_bench[row[3].text];
    }
    EXPECT_EQ(by_bench["bench0"], PAGERS);
    EXPECT_EQ(by_bench["bench1"], PAGERS);
    // An entry a pager, made by the bench that programmed it; a refusal
    // left no entry and no pager behind.
    EXPECT_EQ(one_value("SELECT count(DISTINCT pager) FROM entries WHERE pager IS NOT NULL AND "
                        "operation = 'program'"),
              std::to_string(given.size()));
    EXPECT_EQ(one_value("SELECT count(*) FROM entries"), std::to_string(given.size()));
    EXPECT_EQ(one_value("SELECT count(*) FROM entries e JOIN pagers p ON p.id = e.pager WHERE "
                        "e.bench = p.bench AND e.capcode_1 = p.capcode_1"),
              std::to_string(given.size()));
    // The refusals are what racing for one range costs; seen, not judged.
    RecordProperty("refusals", refusals);
}

// Several benches that start on a new register at the same moment all find
// it made: its tables are made once, whichever comes first.
TEST_P(SharedRegister, BenchesOpeningANewRegisterAtOnceAllFindItMade) {
    SERVER_WHEN_ASKED();
    ASSERT_TRUE(share());
    const int BENCHES = 4;
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    std::vector<pid_t> benches;
    for (int b = 0; b < BENCHES; ++b) {
        fs::create_directory("bench" + std::to_string(b));
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            close(start[1]);
            char byte;
            std::string folder = "bench" + std::to_string(b);
            if (read(start[0], &byte, 1) != 0 || chdir(folder.c_str()) != 0) _exit(2);
            setenv("NORVAK_BENCH", folder.c_str(), 1);
            std::string why;
            if (!register_db(why)) {
                std::fprintf(stderr, "%s: %s\n", folder.c_str(), why.c_str());
                _exit(3);
            }
            PAGER_INFO config = config_with(FROM + 8 * b);
            RESERVATION r = reserve_capcodes(request(config, folder));
            _exit(r.status == RESERVED ? 0 : 4);
        }
        benches.push_back(pid);
    }
    close(start[0]);
    close(start[1]);
    for (pid_t bench : benches) {
        int status = 0;
        ASSERT_EQ(waitpid(bench, &status, 0), bench);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "bench process ended with " << status;
    }
    EXPECT_EQ(one_value("SELECT count(*) FROM holds"), std::to_string(BENCHES));
    EXPECT_EQ(one_value("SELECT value FROM register_info WHERE key = 'made_by'"), "norvak");
}

INSTANTIATE_TEST_SUITE_P(Kinds, SharedRegister, ::testing::Values(DB_SQLITE, DB_POSTGRES),
                         kind_name);

// The register's faults, each on the database it belongs to.
using RegisterFaults = BenchTest;

// The server stops at once (as a machine that loses power) after a pager's
// capcode was reserved and before its programming's end is recorded, and
// starts again. The end is told as not recorded; the next reservation is
// refused with why while the server is away, so that nothing is sent to the
// pager; once the server is back the register works again, and the first
// pager still holds its capcode, told as one whose programming's end is not
// known.
TEST_F(RegisterFaults, APostgresServerThatStopsAndStartsAgainLosesNoReservation) {
    PRIVATE_POSTGRES_OR_SKIP();
    std::string why;
    std::string target = private_postgres_database(why);
    ASSERT_FALSE(target.empty()) << why;
    setenv("NORVAK_REGISTER", target.c_str(), 1);
    PAGER_INFO first = config_with(1300016), second = config_with(1300024),
               third = config_with(1300032);
    RESERVATION reserved = reserve_capcodes(request(first, "000001"));
    ASSERT_EQ(reserved.status, RESERVED) << reserved.why;

    ASSERT_TRUE(private_postgres_stop(why)) << why;
    RECORDED ended = end_programming(reserved, first, "000001");
    EXPECT_EQ(ended.log_error, LOG_UNREGISTERED);
    RESERVATION refused = reserve_capcodes(request(second, "000002"));
    EXPECT_EQ(refused.status, NO_REGISTER);
    // Told with the server it could not reach.
    EXPECT_NE(refused.why.find(db_shown(target)), std::string::npos) << refused.why;
    EXPECT_EQ(refused.pager, 0);

    ASSERT_TRUE(private_postgres_start(why)) << why;
    PAGER_INFO again = config_with(1300016);
    RESERVATION taken = reserve_capcodes(request(again, "000009"));
    EXPECT_EQ(taken.status, HELD) << taken.why;
    EXPECT_EQ(taken.holder.id, reserved.pager);
    EXPECT_NE(taken.why.find("is pager 000001's, reserved "), std::string::npos) << taken.why;
    EXPECT_NE(taken.why.find("(how its programming ended is not known)"), std::string::npos);
    RESERVATION works = reserve_capcodes(request(third, "000003"));
    ASSERT_EQ(works.status, RESERVED) << works.why;
    RECORDED recorded = end_programming(works, third, "000003");
    EXPECT_EQ(recorded.log_error, 0);
    EXPECT_EQ(recorded.why, "");
    CAPCODE_HOLDER holder;
    ASSERT_TRUE(who_holds(1300024, holder, why)) << why;
    EXPECT_FALSE(holder.held); // the refused reservation left nothing
    EXPECT_FALSE(holder.had);
    ASSERT_TRUE(who_holds(1300016, holder, why)) << why;
    EXPECT_TRUE(holder.held);
    EXPECT_EQ(holder.pager.state, "reserved");
    EXPECT_EQ(one_value("SELECT count(*) FROM entries WHERE pager IS NOT NULL"), "1");
}

// Another program that keeps the register file locked for writing, as
// sqlite3's shell does inside a BEGIN IMMEDIATE: it waits in its own
// process, started before this one opens the file, until it is told to take
// the lock and then to let go.
class FILE_LOCKER {
  public:
    FILE_LOCKER() {
        if (pipe(ask) != 0 || pipe(answer) != 0) return;
        pid = fork();
        if (pid != 0) {
            close(ask[0]);
            close(answer[1]);
            return;
        }
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(ask[1]);
        close(answer[0]);
        char word = 0;
        if (read(ask[0], &word, 1) != 1) _exit(0);
        std::string why;
        DATABASE *db = db_open(target(), false, why);
        char got = db && db_begin(db).status == DB_OK ? 'y' : 'n';
        if (write(answer[1], &got, 1) != 1) _exit(1);
        if (read(ask[0], &word, 1) != 1) _exit(0);
        _exit(0); // the lock goes with the process
    }
    ~FILE_LOCKER() { release(); }
    bool lock() {
        char word = 'l', got = 'n';
        return pid > 0 && write(ask[1], &word, 1) == 1 && read(answer[0], &got, 1) == 1 &&
               got == 'y';
    }
    void release() {
        if (pid <= 0) return;
        close(ask[1]);
        close(answer[0]);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    static std::string target() { return (fs::current_path() / "register.db").string(); }

  private:
    int ask[2] = {-1, -1}, answer[2] = {-1, -1};
    pid_t pid = -1;
};

// A register file that another program keeps locked: the reservation waits
// the bounded time and is refused with why, nothing reserved; a
// programming's end that meets the lock is told as not recorded and keeps
// the pager's capcode; once the lock goes, both work again.
TEST_F(RegisterFaults, ALockedRegisterFileRefusesAfterTheBoundedWait) {
    FILE_LOCKER other; // before this process has the file open
    setenv("NORVAK_REGISTER", FILE_LOCKER::target().c_str(), 1);
    const int WAIT_MS = 300;
    db_set_busy_ms(WAIT_MS);
    PAGER_INFO first = config_with(1300016), second = config_with(1300024);
    RESERVATION reserved = reserve_capcodes(request(first, "000001"));
    ASSERT_EQ(reserved.status, RESERVED) << reserved.why;
    ASSERT_TRUE(other.lock());

    auto began = std::chrono::steady_clock::now();
    RESERVATION refused = reserve_capcodes(request(second, "000002"));
    double waited =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    EXPECT_EQ(refused.status, NO_REGISTER);
    EXPECT_NE(refused.why.find("register.db is locked by another program (waited 300 ms)"),
              std::string::npos)
        << refused.why;
    EXPECT_GE(waited, WAIT_MS * 0.9); // it waited for the lock, not refused at once
    RECORDED ended = end_programming(reserved, first, "000001");
    EXPECT_EQ(ended.log_error, LOG_UNREGISTERED);
    EXPECT_NE(append_problem(ended.log_error).find("locked by another program"), std::string::npos)
        << append_problem(ended.log_error);

    other.release();
    std::string why;
    CAPCODE_HOLDER holder;
    ASSERT_TRUE(who_holds(1300024, holder, why)) << why;
    EXPECT_FALSE(holder.held);
    ASSERT_TRUE(who_holds(1300016, holder, why)) << why;
    EXPECT_EQ(holder.pager.id, reserved.pager);
    EXPECT_EQ(holder.pager.state, "reserved");
    RESERVATION works = reserve_capcodes(request(second, "000002"));
    ASSERT_EQ(works.status, RESERVED) << works.why;
    EXPECT_EQ(end_programming(works, second, "000002").why, "");
}

// An old log taken into a new register file leaves no write-ahead log
// behind: else every program that opened the file next would read the
// whole old log out of it again, each start as slow as the log is long.
TEST_F(RegisterFaults, AnOldLogTakenInLeavesNoWriteAheadLogToReadAgain) {
    std::string log = csv_line(std::vector<std::string>(LOG_HEADER, LOG_HEADER + LOG_COLUMNS));
    for (int i = 0; i < 3000; ++i)
        log += "2026-01-01T00:00:00+01:00,read,fleet" + std::to_string(i) + "\r\n";
    fs::create_directory("data");
    put("data/log.csv", log);
    std::string why;
    ASSERT_NE(register_db(why), nullptr) << why;
    EXPECT_EQ(one_value("SELECT count(*) FROM entries"), "3000");
    EXPECT_EQ(fs::file_size("data/register.db-wal"), 0u);
}

} // namespace
