// norvak log over a shop's log in the memory of a short one: the real program
// under an address-space limit that the log's lines, held at once, would not
// fit in.
#include "db/database.h"
#include "log/programming_log.h"
#include "tests/support/temp_folder.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

// A sanitizer's shadow memory takes more address space than any limit that
// could tell, so the test is left out of sanitizer builds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define NORVAK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define NORVAK_SANITIZED 1
#endif
#endif

namespace {

const rlim_t ADDRESS_SPACE = 64 << 20;

struct LIMITED_RUN {
    int status = -1; // -1: not run, killed, or ended by a signal
    std::string out;
};

// norvak ARGS in the current folder with at most 64 MB of address space, its
// standard output on a pipe or on a pseudo-terminal; what it printed, and
// its exit status. A program silent for 60 s is killed.
LIMITED_RUN run_limited(const std::vector<std::string> &args, bool terminal) {
    LIMITED_RUN run;
    int reader, writer, ends[2];
    if (terminal ? openpty(&reader, &writer, nullptr, nullptr, nullptr) != 0 : pipe(ends) != 0)
        return run;
    if (!terminal) reader = ends[0], writer = ends[1];
    std::vector<std::string> words{NORVAK_PROGRAM};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t child = fork();
    if (child == 0) {
        rlimit limit{ADDRESS_SPACE, ADDRESS_SPACE};
        dup2(writer, STDOUT_FILENO);
        close(reader);
        close(writer);
        if (setrlimit(RLIMIT_AS, &limit) == 0) execv(argv[0], argv.data());
        _exit(127);
    }
    close(writer);
    char buffer[65536];
    while (child > 0) {
        pollfd p{reader, POLLIN, 0};
        if (poll(&p, 1, 60000) <= 0) {
            kill(child, SIGKILL);
            break;
        }
        ssize_t n = read(reader, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break; // the program closed its end (EIO on a terminal)
        run.out.append(buffer, std::size_t(n));
    }
    close(reader);
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    return run;
}

class LogInLittleMemory : public TempFolder {};

// 200,000 run lines (22 MB; every thousandth names a record that needs
// quotes), taken into the register by the first command: --capcode N gives
// the six lines with N, the log as CSV gives every line as it stands, and
// the table on a terminal a line for each, both from the register's
// 200,000 entries with the CSV copy moved away.
TEST_F(LogInLittleMemory, QueriesOfAShopsLogFitIn64MB) {
#ifdef NORVAK_SANITIZED
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit in an address-space limit";
#endif
    const long LINES = 200000, N = 1234567; // capcode 1 of line 154,320, 2 of 154,319
    std::string log = csv_line(std::vector<std::string>(LOG_HEADER, LOG_HEADER + LOG_COLUMNS));
    std::string chosen = log;
    PAGER_INFO config{};
    std::strcpy(config.baud_rate, "1200");
    std::strcpy(config.pocsag_logic, "NORMAL  ");
    for (int c = 0; c < 2; ++c)
        std::strcpy(config.capcode_info[c].capcode_on, "\xFB");
    LOG_ENTRY entry;
    entry.operation = "run";
    entry.config = &config;
    for (long i = 0; i < LINES; ++i) {
        entry.record = i % 1000 == 0 ? "west,side" : "fleet";
        long first = 8 * i + 7, second = i % 50000 == 0 ? N : 8 * i + 15;
        std::snprintf(config.capcode_info[0].capcode, sizeof config.capcode_info[0].capcode,
                      "%07ld", first);
        std::snprintf(config.capcode_info[1].capcode, sizeof config.capcode_info[1].capcode,
                      "%07ld", second);
        std::string line = csv_line(log_fields(entry, "2026-03-01T08:00:00+01:00"));
        log += line;
        if (first == N || second == N) chosen += line;
    }
    put("data/log.csv", log);

    LIMITED_RUN run = run_limited({"log", "--capcode", std::to_string(N)}, false);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, chosen);
    std::string why;
    DATABASE *db = db_open("data/register.db", false, why);
    ASSERT_NE(db, nullptr) << why;
    DB_RESULT entries = db_exec(db, "SELECT count(*) FROM entries");
    db_close(db);
    ASSERT_EQ(entries.status, DB_OK) << entries.why;
    ASSERT_EQ(entries.rows.size(), 1u);
    EXPECT_EQ(entries.rows[0][0].text, std::to_string(LINES));
    std::filesystem::rename("data/log.csv", "log.csv");
    run = run_limited({"log"}, false);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out == log) << run.out.size() << " bytes of " << log.size();
    run = run_limited({"log"}, true);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), LINES + 1);
    EXPECT_EQ(run.out.rfind("Time ", 0), 0u) << run.out.substr(0, 200);
}

// A register of 200,000 pagers (some 40 MB as rows held at once): the
// delivery list comes a row at a time, every pager as CSV and as a table
// on a terminal that fits 80 columns.
TEST_F(LogInLittleMemory, TheDeliveryListOfALargeRegisterFitsIn64MB) {
#ifdef NORVAK_SANITIZED
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit in an address-space limit";
#endif
    const long PAGERS = 200000;
    ASSERT_EQ(run_limited({"who", "--free", "0", "--count", "1"}, false).status, 0);
    std::string why;
    DATABASE *db = db_open("data/register.db", false, why);
    ASSERT_NE(db, nullptr) << why;
    DB_RESULT made = db_exec(
        db, "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                std::to_string(PAGERS - 1) +
                ") INSERT INTO pagers (serial, record, run_place, capcode_1, capcode_2, capcode_3, "
                "capcode_4, capcode_5, capcode_6, individual, frame, baud_rate, state, programmed, "
                "verified, label, bench, changed) SELECT printf('%06d', i), 'fleet', i, 8 * i + 7, "
                "'1300104', '', '', '', '', '1', '7', '1200', 'programmed', "
                "'2027-01-01T09:00:00+01:00', 1, 1, 'bench1', '2027-01-01T09:00:00+01:00' FROM n");
    db_close(db);
    ASSERT_EQ(made.status, DB_OK) << made.why;
    put("data/fleet.dat", "");

    LIMITED_RUN run = run_limited({"pagers", "--run", "fleet"}, false);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), PAGERS + 1);
    EXPECT_NE(run.out.find("\r\n199999,fleet,200000,1599999,individual,"), std::string::npos)
        << run.out.substr(run.out.size() > 200 ? run.out.size() - 200 : 0);
    run = run_limited({"pagers"}, true);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), PAGERS + 1);
    EXPECT_EQ(
        run.out.rfind("Serial  Record  Individual  Programmed  Verified  Label  State\r\n", 0), 0u)
        << run.out.substr(0, 200);
}

} // namespace
