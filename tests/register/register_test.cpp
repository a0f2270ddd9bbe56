// The register on a SQLite file in a temporary folder: where it is, its
// tables made once, a file of another program left alone, a log from before
// it taken in with nothing lost, and its CSV copy kept in step.
#include "register/register.h"
#include "register/register_log.h"
#include "tests/support/private_postgres.h"
#include "tests/support/temp_folder.h"

#include <sys/stat.h>

#include <cstdlib>

namespace {

// How many times part is in text.
std::size_t times(const std::string &text, const std::string &part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class Register : public ::testing::Test, protected WORK_FOLDER {
  protected:
    void SetUp() override {
        unsetenv("NORVAK_REGISTER");
        enter();
    }
    void TearDown() override {
        register_close();
        unsetenv("NORVAK_REGISTER");
        leave();
    }
    DATABASE *open() {
        std::string why;
        DATABASE *db = register_db(why);
        EXPECT_NE(db, nullptr) << why;
        return db;
    }
    // The first column of each row of a query, as text.
    std::vector<std::string> column(const std::string &sql) {
        DB_RESULT r = db_exec(open(), sql);
        EXPECT_EQ(r.status, DB_OK) << r.why;
        std::vector<std::string> values;
        for (const DB_ROW &row : r.rows)
            values.push_back(row[0].null ? "NULL" : row[0].text);
        return values;
    }
};

// NORVAK_REGISTER first, then register.cfg's first line that says
// something, then data/register.db.
TEST_F(Register, TargetFromTheSettingTheFileOrTheDefault) {
    const struct {
        const char *env, *cfg, *target;
    } CASES[] = {
        {nullptr, nullptr, "data/register.db"},
        {nullptr, "\r\n# the shop's\r\n  shared.db  \r\nother.db\r\n", "shared.db"},
        {nullptr, "# nothing but comments\n\n", "data/register.db"},
        {"/srv/bench.db", "shared.db\n", "/srv/bench.db"},
        {"postgresql://norvak@host/shop", nullptr, "postgresql://norvak@host/shop"},
        {"  ", "shared.db", "shared.db"},
    };
    for (const auto &c : CASES) {
        SCOPED_TRACE(c.target);
        std::filesystem::remove("register.cfg");
        if (c.cfg) put("register.cfg", c.cfg);
        if (c.env)
            setenv("NORVAK_REGISTER", c.env, 1);
        else
            unsetenv("NORVAK_REGISTER");
        EXPECT_EQ(register_target(), c.target);
    }
}

// The tables are made at the first open, and a second open makes nothing
// again and keeps what is there.
TEST_F(Register, TablesMadeOnceAndKept) {
    EXPECT_TRUE(register_missing());
    LOG_ENTRY entry;
    entry.operation = "read";
    entry.record = "fleet";
    ASSERT_EQ(append_log(entry), 0);
    EXPECT_FALSE(register_missing());
    register_close();
    EXPECT_EQ(column("SELECT value FROM register_info ORDER BY key"),
              (std::vector<std::string>{"norvak", "1"}));
    EXPECT_EQ(column("SELECT journal_mode FROM pragma_journal_mode"),
              std::vector<std::string>{"wal"});
    register_close();
    EXPECT_EQ(column("SELECT record FROM entries"), std::vector<std::string>{"fleet"});
    EXPECT_EQ(column("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
              (std::vector<std::string>{"csv_copies", "entries", "entry_capcodes", "holds",
                                        "pager_holders", "pagers", "register_info"}));
}

// A SQLite file of another program is refused with its path and left as it
// was, byte for byte; so is an empty register_info made by someone else.
TEST_F(Register, AForeignDatabaseIsRefusedAndLeftAsItWas) {
    const char *SCHEMAS[] = {
        "CREATE TABLE customers (name TEXT);",
        "CREATE TABLE register_info (key TEXT PRIMARY KEY, value TEXT);",
    };
    for (const char *schema : SCHEMAS) {
        SCOPED_TRACE(schema);
        std::filesystem::remove_all("data");
        std::filesystem::create_directory("data");
        std::string why;
        DATABASE *db = db_open("data/register.db", true, why);
        ASSERT_NE(db, nullptr) << why;
        ASSERT_EQ(db_script(db, schema).status, DB_OK);
        db_close(db);
        const std::string before = get("data/register.db");
        put("data/log.csv", "time,operation\r\nx,read\r\n");
        EXPECT_EQ(register_db(why), nullptr);
        EXPECT_NE(why.find("data/register.db"), std::string::npos) << why;
        EXPECT_NE(why.find("another program"), std::string::npos) << why;
        EXPECT_EQ(get("data/register.db"), before);
        EXPECT_EQ(names_in("data"), "log.csv register.db");
        LOG_ENTRY entry;
        entry.operation = "read";
        EXPECT_EQ(append_log(entry, &why), LOG_UNREGISTERED);
        EXPECT_NE(why.find("data/register.db"), std::string::npos) << why;
        EXPECT_EQ(get("data/log.csv"), "time,operation\r\nx,read\r\n")
            << "the copy is never written";
    }
}

// An old log is taken in whole at the first open: quoted fields, a short
// line, a long line, CRLF and LF line ends; every field comes back, the
// copy is not written again, and a second open takes in nothing again.
TEST_F(Register, AnOldLogIsTakenInOnceWithNothingLost) {
    std::vector<std::string> header(LOG_HEADER, LOG_HEADER + LOG_COLUMNS);
    std::string quoted = "2024-01-01T10:00:00+01:00,program,\"a,b \"\"c\"\"\",0,Success,yes,,"
                         "1300000,1300008,,,,,0,1200,NORMAL,\"two\r\nlines\"\r\n";
    std::string shortline = "2024-01-02T10:00:00+01:00,read,fleet\n";
    std::string longline = "2024-01-03T10:00:00+01:00,run,fleet,0,Success,,,1300016,,,,,,0,1200,"
                           "NORMAL,A7,extra one,\"extra,two\"\r\n";
    const std::string log = csv_line(header) + quoted + shortline + longline;
    put("data/log.csv", log);
    open();
    std::vector<std::vector<std::string>> rows = csv_rows(log);
    ASSERT_EQ(rows.size(), 4u);
    DB_RESULT r =
        db_exec(open(), std::string("SELECT ") + ENTRY_SELECT + " FROM entries ORDER BY id");
    ASSERT_EQ(r.rows.size(), 3u);
    std::string lines;
    for (std::size_t i = 0; i < 3; ++i) {
        ENTRY_LINE line;
        entry_of_row(r.rows[i], line);
        std::vector<std::vector<std::string>> back = csv_rows(entry_csv_line(line));
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0], rows[i + 1]);
        lines += entry_csv_line(line);
    }
    EXPECT_TRUE(r.rows[1][1 + LOG_SERIAL].null) << "a short line's missing fields are NULL";
    EXPECT_EQ(get("data/log.csv"), log) << "the copy taken in is left as it is";
    // The programmed pagers and their individual capcodes (capcode 1).
    EXPECT_EQ(column("SELECT capcode FROM holds ORDER BY capcode"),
              (std::vector<std::string>{"1300000", "1300016"}));
    EXPECT_EQ(column("SELECT serial FROM pagers ORDER BY id"),
              (std::vector<std::string>{"two\r\nlines", "A7"}));
    register_close();
    open();
    EXPECT_EQ(column("SELECT count(*) FROM entries"), std::vector<std::string>{"3"});
    // The next entry follows the lines taken in, in the copy too.
    LOG_ENTRY entry;
    entry.operation = "read";
    entry.record = "next";
    ASSERT_EQ(append_log(entry), 0);
    std::string after = get("data/log.csv");
    ASSERT_EQ(after.substr(0, log.size()), log);
    EXPECT_EQ(csv_rows(after.substr(log.size()))[0][LOG_RECORD], "next");
}

// A copy that cannot be written (a folder at its name) lags, the entries
// being in the register all the same, and is caught up whole at the next
// entry once it can be; a copy changed outside is written again whole from
// the register, the one found kept beside it.
TEST_F(Register, TheCopyIsCaughtUpAndWrittenAgainWhenChangedOutside) {
    LOG_ENTRY entry;
    entry.operation = "read";
    const char *names[] = {"one", "two", "three", "four"};
    entry.record = names[0];
    ASSERT_EQ(append_log(entry), 0);
    std::filesystem::rename("data/log.csv", "data/first.csv");
    ASSERT_EQ(mkdir("data/log.csv", 0777), 0);
    entry.record = names[1];
    std::string why;
    EXPECT_EQ(append_log(entry, &why), EISDIR) << why;
    EXPECT_EQ(append_problem(EISDIR), log_problem(EISDIR));
    std::filesystem::remove("data/log.csv");
    std::filesystem::rename("data/first.csv", "data/log.csv");
    entry.record = names[2];
    ASSERT_EQ(append_log(entry), 0);
    std::vector<std::vector<std::string>> rows = csv_rows(get("data/log.csv"));
    ASSERT_EQ(rows.size(), 4u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rows[std::size_t(i) + 1][LOG_RECORD], names[i]);
    EXPECT_FALSE(exists("data/log.csv.old"));

    const std::string edited = get("data/log.csv") + "a line of the operator's\r\n";
    put("data/log.csv", edited);
    entry.record = names[3];
    ASSERT_EQ(append_log(entry), 0);
    EXPECT_EQ(get("data/log.csv.old"), edited);
    rows = csv_rows(get("data/log.csv"));
    ASSERT_EQ(rows.size(), 5u);
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(rows[std::size_t(i) + 1].size(), std::size_t(LOG_COLUMNS));
        EXPECT_EQ(rows[std::size_t(i) + 1][LOG_RECORD], names[i]);
    }
}

// A register that cannot be used is told with its file named once: a file
// that is no database, and a register whose pages were damaged after it was
// made (the fault then comes from a statement, whose why names the file
// already). Either is left as it is.
TEST_F(Register, AFileThatCannotServeIsNamedOnce) {
    LOG_ENTRY entry;
    entry.operation = "read";
    entry.record = "fleet";
    ASSERT_EQ(append_log(entry), 0);
    register_close();
    std::string made = get("data/register.db");
    ASSERT_FALSE(std::filesystem::exists("data/register.db-wal")) << "all of it in the file";
    std::size_t page = (std::size_t(std::uint8_t(made[16])) << 8) | std::uint8_t(made[17]);
    ASSERT_GT(made.size(), page);
    std::string damaged = made.substr(0, page) + std::string(made.size() - page, '\xEE');
    const struct {
        const char *what;
        std::string bytes;
    } CASES[] = {
        {"a text file", "VEM record\r\nCapcode 1=1300016\r\n" + std::string(5000, 'x')},
        {"a damaged register", damaged},
    };
    for (const auto &c : CASES) {
        SCOPED_TRACE(c.what);
        put("data/register.db", c.bytes);
        std::string why;
        EXPECT_EQ(register_db(why), nullptr);
        EXPECT_EQ(times(why, "data/register.db"), 1u) << why;
        EXPECT_EQ(get("data/register.db"), c.bytes);
        register_close();
    }
}

// A server's register is told with the server named once, its password
// never: one that cannot be reached, and one that is reached but where the
// bench may not make the register's tables.
TEST_F(Register, AServerThatCannotServeIsNamedOnce) {
    PRIVATE_POSTGRES_OR_SKIP();
    std::string why;
    const std::string target = private_postgres_database(why);
    ASSERT_FALSE(target.empty()) << why;
    DATABASE *admin = db_open(target, false, why);
    ASSERT_NE(admin, nullptr) << why;
    // A bench's own login, without the right to make tables.
    db_exec(admin, "CREATE ROLE clerk LOGIN");
    DB_RESULT revoked = db_exec(admin, "REVOKE CREATE ON SCHEMA public FROM PUBLIC");
    EXPECT_EQ(revoked.status, DB_OK) << revoked.why;
    db_close(admin);
    const std::string CASES[] = {
        "host=/nonexistent/norvak port=5432 dbname=register password=s3cret",
        target + " user=clerk password=s3cret",
    };
    for (const std::string &t : CASES) {
        SCOPED_TRACE(t);
        setenv("NORVAK_REGISTER", t.c_str(), 1);
        EXPECT_EQ(register_db(why), nullptr);
        EXPECT_EQ(times(why, db_shown(t)), 1u) << why;
        EXPECT_EQ(why.find("s3cret"), std::string::npos) << why;
        register_close();
    }
}

} // namespace
