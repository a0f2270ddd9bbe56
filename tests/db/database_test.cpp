// The register's databases through db/database.h: the same statements on a
// SQLite file and on a PostgreSQL server.
#include "db/database.h"
#include "db/pq_library.h"
#include "db/sqlite_library.h"
#include "tests/support/private_postgres.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One database of each kind for a test, fresh, and connections to it.
class Database : public ::testing::TestWithParam<DB_KIND>, protected WORK_FOLDER {
  protected:
    std::string target;
    std::vector<DATABASE *> opened;

    void SetUp() override {
        enter();
        db_set_busy_ms(DB_BUSY_MS);
        if (GetParam() == DB_SQLITE) {
            target = (folder / "register.db").string();
        } else {
            PRIVATE_POSTGRES_OR_SKIP();
            std::string why;
            target = private_postgres_database(why);
            ASSERT_FALSE(target.empty()) << why;
        }
    }
    void TearDown() override {
        for (DATABASE *db : opened)
            db_close(db);
        db_set_busy_ms(DB_BUSY_MS);
        leave();
    }
    DATABASE *open() {
        std::string why;
        DATABASE *db = db_open(target, true, why);
        EXPECT_NE(db, nullptr) << why;
        if (db) opened.push_back(db);
        return db;
    }
    // Runs SQL and expects it to go through.
    static DB_RESULT ok(DATABASE *db, const std::string &sql,
                        const std::vector<DB_VALUE> &params = {}) {
        DB_RESULT r = db_exec(db, sql, params);
        EXPECT_EQ(r.status, DB_OK) << sql << ": " << r.why;
        return r;
    }
    static long long count(DATABASE *db, const std::string &table) {
        DB_RESULT r = db_exec(db, "SELECT count(*) FROM " + table);
        return r.rows.empty() ? -1 : std::stoll(r.rows[0][0].text);
    }
};

std::string kind_name(const ::testing::TestParamInfo<DB_KIND> &info) {
    return info.param == DB_SQLITE ? "SQLite" : "PostgreSQL";
}

TEST_P(Database, ValuesGoInAndComeBackAsTextOrNull) {
    DATABASE *db = open();
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db_kind(db), GetParam());
    ok(db, "CREATE TABLE t(a TEXT, b BIGINT, c TEXT)");
    DB_RESULT in = ok(db, "INSERT INTO t(a, b, c) VALUES ($1, $2, $3)",
                      {db_text("it's \"1300016\" $1"), db_number(-9007199254740993LL), db_null()});
    EXPECT_EQ(in.changed, 1);
    ok(db, "INSERT INTO t(a, b, c) VALUES ($2, $1, '$1')", {db_number(7), db_text("")});
    DB_RESULT out = ok(db, "SELECT a, b, c FROM t ORDER BY b");
    ASSERT_EQ(out.rows.size(), 2u);
    EXPECT_EQ(out.rows[0][0].text, "it's \"1300016\" $1");
    EXPECT_EQ(out.rows[0][1].text, "-9007199254740993");
    EXPECT_TRUE(out.rows[0][2].null);
    // An empty text is no NULL, and a $1 inside quotes is the text itself.
    EXPECT_FALSE(out.rows[1][0].null);
    EXPECT_EQ(out.rows[1][0].text, "");
    EXPECT_EQ(out.rows[1][1].text, "7");
    EXPECT_EQ(out.rows[1][2].text, "$1");
    // A parameter compared with NULL finds nothing; IS NULL finds the row.
    EXPECT_EQ(ok(db, "SELECT a FROM t WHERE c IS NULL").rows.size(), 1u);
}

TEST_P(Database, AStatementItCannotRunIsRefusedWithTheDatabasesReason) {
    DATABASE *db = open();
    ASSERT_NE(db, nullptr);
    DB_RESULT r = db_exec(db, "SELECT capcode FROM nowhere");
    EXPECT_EQ(r.status, DB_FAILED);
    EXPECT_NE(r.why.find("nowhere"), std::string::npos) << r.why;
    // The connection goes on working after it.
    EXPECT_EQ(ok(db, "SELECT 1").rows.size(), 1u);
}

TEST_P(Database, OnlyTheFirstInsertOfAKeyTakesItAndReturnsIt) {
    DATABASE *db = open();
    ASSERT_NE(db, nullptr);
    ok(db, "CREATE TABLE holds(capcode BIGINT PRIMARY KEY, pager BIGINT NOT NULL)");
    const std::string take =
        "INSERT INTO holds(capcode, pager) VALUES ($1, $2) ON CONFLICT (capcode) DO NOTHING "
        "RETURNING pager";
    DB_RESULT first = ok(db, take, {db_number(1300016), db_number(3)});
    ASSERT_EQ(first.rows.size(), 1u);
    EXPECT_EQ(first.rows[0][0].text, "3");
    EXPECT_EQ(first.changed, 1);
    DB_RESULT again = ok(db, take, {db_number(1300016), db_number(4)});
    EXPECT_TRUE(again.rows.empty());
    EXPECT_EQ(again.changed, 0);
    // Without ON CONFLICT the key's uniqueness refuses the row.
    DB_RESULT plain = db_exec(db, "INSERT INTO holds(capcode, pager) VALUES ($1, $2)",
                              {db_number(1300016), db_number(5)});
    EXPECT_EQ(plain.status, DB_CONFLICT) << plain.why;
    EXPECT_FALSE(plain.why.empty());
    DB_RESULT held = ok(db, "SELECT pager FROM holds WHERE capcode = $1", {db_number(1300016)});
    ASSERT_EQ(held.rows.size(), 1u);
    EXPECT_EQ(held.rows[0][0].text, "3");
    // A NOT NULL column is a constraint too.
    EXPECT_EQ(db_exec(db, "INSERT INTO holds(capcode, pager) VALUES (1, NULL)").status,
              DB_CONFLICT);
}

TEST_P(Database, ATransactionRolledBackLeavesNothingAndOneCommittedStays) {
    DATABASE *db = open();
    ASSERT_NE(db, nullptr);
    ok(db, "CREATE TABLE t(a BIGINT)");
    ASSERT_EQ(db_begin(db).status, DB_OK);
    ok(db, "INSERT INTO t VALUES (1)");
    ok(db, "INSERT INTO t VALUES (2)");
    EXPECT_EQ(count(db, "t"), 2);
    ASSERT_EQ(db_rollback(db).status, DB_OK);
    EXPECT_EQ(count(db, "t"), 0);
    ASSERT_EQ(db_begin(db).status, DB_OK);
    ok(db, "INSERT INTO t VALUES (3)");
    ASSERT_EQ(db_commit(db).status, DB_OK);
    // Seen from another connection, so it is in the database, not only in
    // this one's view.
    DATABASE *other = open();
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(count(other, "t"), 1);
}

TEST_P(Database, ASecondWriterWaitsForTheFirstAndGivesUpAfterTheBound) {
    DATABASE *first = open();
    ASSERT_NE(first, nullptr);
    ok(first, "CREATE TABLE holds(capcode BIGINT PRIMARY KEY, pager BIGINT NOT NULL)");
    db_set_busy_ms(200);
    DATABASE *second = open();
    ASSERT_NE(second, nullptr);
    const std::string take =
        "INSERT INTO holds(capcode, pager) VALUES ($1, $2) ON CONFLICT (capcode) DO NOTHING "
        "RETURNING pager";
    ASSERT_EQ(db_begin(first).status, DB_OK);
    ok(first, take, {db_number(1300000), db_number(1)});
    // SQLite queues writers at BEGIN IMMEDIATE; PostgreSQL lets both begin
    // and makes the second wait on the first's row.
    DB_RESULT busy = db_begin(second);
    if (GetParam() == DB_POSTGRES) {
        ASSERT_EQ(busy.status, DB_OK) << busy.why;
        busy = db_exec(second, take, {db_number(1300000), db_number(2)});
    }
    EXPECT_EQ(busy.status, DB_BUSY) << busy.why;
    EXPECT_FALSE(busy.why.empty());
    if (GetParam() == DB_POSTGRES) {
        EXPECT_EQ(db_rollback(second).status, DB_OK);
    }
    ASSERT_EQ(db_commit(first).status, DB_OK);
    // Once the first is done, the second finds the key taken.
    ASSERT_EQ(db_begin(second).status, DB_OK);
    DB_RESULT after = ok(second, take, {db_number(1300000), db_number(2)});
    EXPECT_TRUE(after.rows.empty());
    ASSERT_EQ(db_commit(second).status, DB_OK);
}

struct SEEN {
    DATABASE *db = nullptr;
    long long rows = 0, sum = 0, stop_at = -1;
    bool nested_ok = true;
    DB_RESULT inner;
};

TEST_P(Database, EachRowComesOneAtATimeAndTheCallerCanStop) {
    DATABASE *db = open();
    ASSERT_NE(db, nullptr);
    ok(db, "CREATE TABLE t(a BIGINT, b TEXT)");
    ASSERT_EQ(db_begin(db).status, DB_OK);
    for (int i = 1; i <= 2000; ++i)
        ok(db, "INSERT INTO t(a, b) VALUES ($1, $2)",
           {db_number(i), i % 2 ? db_text("odd") : db_null()});
    ASSERT_EQ(db_commit(db).status, DB_OK);
    const std::string query = "SELECT a, b FROM t WHERE a >= $1 ORDER BY a";
    auto each = [](void *caller, const DB_ROW &row) {
        auto *seen = static_cast<SEEN *>(caller);
        ++seen->rows;
        long long a = std::stoll(row[0].text);
        seen->sum += a;
        if (row[1].null != (a % 2 == 0)) seen->nested_ok = false;
        return seen->rows != seen->stop_at;
    };
    SEEN all;
    DB_RESULT r = db_each(db, query, {db_number(1)}, each, &all);
    EXPECT_EQ(r.status, DB_OK) << r.why;
    EXPECT_TRUE(r.rows.empty()); // handed on, not collected
    EXPECT_EQ(all.rows, 2000);
    EXPECT_EQ(all.sum, 2000LL * 2001 / 2);
    EXPECT_TRUE(all.nested_ok); // every even row's NULL came as one
    SEEN some;
    some.stop_at = 10;
    r = db_each(db, query, {db_number(101)}, each, &some);
    EXPECT_EQ(r.status, DB_OK) << r.why;
    EXPECT_EQ(some.rows, 10);
    EXPECT_EQ(some.sum, 101 * 10 + 45);
    // On SQLite a caller may run statements (even the same one) while it is
    // handed rows; a PostgreSQL connection takes one query at a time and
    // says so. Either way the connection is free again after it.
    auto nested = [](void *caller, const DB_ROW &row) {
        auto *seen = static_cast<SEEN *>(caller);
        seen->inner = db_exec(seen->db, "SELECT a, b FROM t WHERE a >= $1 ORDER BY a", {row[0]});
        if (seen->inner.status == DB_OK && seen->inner.rows.at(0).at(0).text != row[0].text)
            seen->nested_ok = false;
        return ++seen->rows < 3;
    };
    SEEN inside;
    inside.db = db;
    r = db_each(db, query, {db_number(1)}, nested, &inside);
    EXPECT_EQ(r.status, DB_OK) << r.why;
    EXPECT_EQ(inside.rows, 3);
    if (GetParam() == DB_SQLITE) {
        EXPECT_EQ(inside.inner.status, DB_OK) << inside.inner.why;
        EXPECT_TRUE(inside.nested_ok);
    } else {
        EXPECT_EQ(inside.inner.status, DB_FAILED);
        EXPECT_NE(inside.inner.why.find("still being read"), std::string::npos) << inside.inner.why;
    }
    EXPECT_EQ(ok(db, "DELETE FROM t WHERE a > 1000").changed, 1000);
    EXPECT_EQ(count(db, "t"), 1000);
    // A statement that changes no row says so, whatever came before it.
    EXPECT_EQ(ok(db, "CREATE TABLE u(a BIGINT)").changed, 0);
    EXPECT_EQ(ok(db, "SELECT a FROM t").changed, 0);
}

TEST_P(Database, AScriptRunsEveryStatementInOrder) {
    DATABASE *db = open();
    ASSERT_NE(db, nullptr);
    DB_RESULT r = db_script(db, "CREATE TABLE IF NOT EXISTS a(x TEXT);\n"
                                "-- the second one\n"
                                "CREATE TABLE IF NOT EXISTS b(y TEXT);\n"
                                "INSERT INTO a VALUES ('one;two');\n");
    ASSERT_EQ(r.status, DB_OK) << r.why;
    EXPECT_EQ(ok(db, "SELECT x FROM a").rows.at(0).at(0).text, "one;two");
    EXPECT_EQ(count(db, "b"), 0);
    EXPECT_EQ(db_script(db, "INSERT INTO b VALUES ('1'); INSERT INTO nowhere VALUES (1);").status,
              DB_FAILED);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Database, ::testing::Values(DB_SQLITE, DB_POSTGRES), kind_name);

// The SQLite file itself.
class SqliteFile : public ::testing::Test, protected WORK_FOLDER {
  protected:
    void SetUp() override { enter(); }
    void TearDown() override { leave(); }
};

TEST_F(SqliteFile, AFileThatIsNotThereIsMadeOnlyWhenAsked) {
    std::string why;
    EXPECT_EQ(db_open("data/register.db", false, why), nullptr);
    EXPECT_NE(why.find("data/register.db"), std::string::npos) << why;
    EXPECT_FALSE(exists("data/register.db"));
    EXPECT_EQ(db_open("register.db", false, why), nullptr);
    EXPECT_FALSE(exists("register.db"));
    DATABASE *db = db_open("register.db", true, why);
    ASSERT_NE(db, nullptr) << why;
    EXPECT_EQ(db_exec(db, "CREATE TABLE t(a TEXT)").status, DB_OK);
    db_close(db);
    db = db_open("register.db", false, why);
    ASSERT_NE(db, nullptr) << why;
    EXPECT_EQ(db_exec(db, "SELECT count(*) FROM t").rows.at(0).at(0).text, "0");
    db_close(db);
}

TEST_F(SqliteFile, AFileThatIsNoDatabaseIsRefusedWithItsPathAndLeftAsItIs) {
    // A pager's records or a text file put where the register should be.
    const std::vector<std::string> files = {
        std::string("VEM record\r\nCapcode 1=1300016\r\n") + std::string(5000, 'x'),
        std::string(4096, '\0') + "tail",
        "SQLite format 3", // too short to be one
    };
    for (const std::string &bytes : files) {
        put("data/register.db", bytes);
        for (bool create : {false, true}) {
            std::string why;
            DATABASE *db = db_open("data/register.db", create, why);
            EXPECT_EQ(db, nullptr);
            db_close(db);
            EXPECT_NE(why.find("data/register.db"), std::string::npos) << why;
            EXPECT_NE(why.find("not a SQLite database"), std::string::npos) << why;
            EXPECT_EQ(get("data/register.db"), bytes);
            EXPECT_EQ(names_in("data"), "register.db");
        }
    }
}

TEST_F(SqliteFile, ADamagedFileIsToldWithItsPathAndLeftAsItIs) {
    std::string why;
    DATABASE *db = db_open("register.db", true, why);
    ASSERT_NE(db, nullptr) << why;
    ASSERT_EQ(db_exec(db, "CREATE TABLE t(a TEXT)").status, DB_OK);
    ASSERT_EQ(db_begin(db).status, DB_OK);
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(db_exec(db, "INSERT INTO t VALUES ($1)", {db_text(std::string(100, 'a'))}).status,
                  DB_OK);
    ASSERT_EQ(db_commit(db).status, DB_OK);
    db_close(db);
    // The table's pages (all but the first, which holds the schema) overwritten.
    std::string bytes = get("register.db");
    ASSERT_GT(bytes.size(), 8192u);
    for (size_t i = 4096; i < bytes.size(); ++i)
        bytes[i] = char(0xA5);
    put("register.db", bytes);
    db = db_open("register.db", false, why);
    ASSERT_NE(db, nullptr) << why; // the first page is whole
    DB_RESULT r = db_exec(db, "SELECT count(*), max(a) FROM t");
    EXPECT_EQ(r.status, DB_FAILED);
    EXPECT_NE(r.why.find("register.db"), std::string::npos) << r.why;
    EXPECT_NE(r.why.find("malformed"), std::string::npos) << r.why;
    db_close(db);
    EXPECT_EQ(get("register.db"), bytes);
}

TEST_F(SqliteFile, AMissingLibraryIsToldWhenAFileIsOpened) {
    set_sqlite_library_name_for_tests("libsqlite3-not-here.so.0");
    std::string why;
    EXPECT_EQ(db_open("register.db", true, why), nullptr);
    set_sqlite_library_name_for_tests(nullptr);
    EXPECT_NE(why.find("SQLite's library libsqlite3-not-here.so.0 cannot be loaded"),
              std::string::npos)
        << why;
    EXPECT_FALSE(exists("register.db"));
    DATABASE *db = db_open("register.db", true, why);
    EXPECT_NE(db, nullptr) << why;
    db_close(db);
}

TEST(DatabaseTarget, AMissingClientLibraryIsToldWhenAServerIsOpened) {
    set_pq_library_name_for_tests("libpq-not-here.so.5");
    std::string why;
    DATABASE *db = db_open("host=/nonexistent password=s3cret dbname=register", false, why);
    set_pq_library_name_for_tests(nullptr);
    EXPECT_EQ(db, nullptr);
    db_close(db);
    EXPECT_NE(why.find("PostgreSQL's client library libpq-not-here.so.5 cannot be loaded"),
              std::string::npos)
        << why;
    EXPECT_EQ(why.find("s3cret"), std::string::npos) << why;
}

TEST(DatabaseTarget, ServersAreToldFromFilesAndPasswordsAreNeverShown) {
    struct CASE {
        const char *target;
        bool server;
        const char *shown;
    };
    const CASE cases[] = {
        {"data/register.db", false, "data/register.db"},
        {"/srv/shop/register.db", false, "/srv/shop/register.db"},
        {"register=1.db", true, "register=1.db"}, // read as key=value words
        {"./register=1.db", false, "./register=1.db"},
        {"postgresql:///register?host=/run/postgresql", true,
         "postgresql:///register?host=/run/postgresql"},
        {"postgres://bench:s3cret@db.shop:5432/register", true,
         "postgres://bench@db.shop:5432/register"},
        {"postgresql://bench:p@ss@db/register?password=x&sslmode=require", true,
         "postgresql://bench@db/register?sslmode=require"},
        {"postgresql://db/register?password=x", true, "postgresql://db/register"},
        {"host=db.shop dbname=register password=s3cret user=bench", true,
         "host=db.shop dbname=register user=bench"},
        {" host = db password = 'it\\'s a \\\\ secret' port=5432", true, "host = db port=5432"},
        {"password=s3cret", true, ""},
    };
    for (const CASE &c : cases) {
        EXPECT_EQ(db_is_server(c.target), c.server) << c.target;
        EXPECT_EQ(db_shown(c.target), c.shown) << c.target;
    }
}

// The server's side: what a connection is made with, and a server that goes
// away under it.
class Postgres : public ::testing::Test {
  protected:
    std::string target;
    void SetUp() override {
        db_set_busy_ms(DB_BUSY_MS);
        PRIVATE_POSTGRES_OR_SKIP();
        std::string why;
        target = private_postgres_database(why);
        ASSERT_FALSE(target.empty()) << why;
    }
    void TearDown() override {
        std::string why;
        if (private_postgres().installed) {
            EXPECT_TRUE(private_postgres_start(why)) << why;
        }
        db_set_busy_ms(DB_BUSY_MS);
    }
    static std::string setting(DATABASE *db, const std::string &name) {
        DB_RESULT r = db_exec(db, "SELECT current_setting($1)", {db_text(name)});
        return r.rows.empty() ? r.why : r.rows[0][0].text;
    }
};

TEST_F(Postgres, AConnectionNamesItselfAndBoundsItsWaits) {
    db_set_busy_ms(1500);
    std::string why;
    DATABASE *db = db_open(target, false, why);
    ASSERT_NE(db, nullptr) << why;
    EXPECT_EQ(db_kind(db), DB_POSTGRES);
    EXPECT_EQ(setting(db, "application_name"), "norvak");
    EXPECT_EQ(setting(db, "lock_timeout"), "1500ms");
    db_close(db);
    // What the target says itself stays.
    db = db_open(target + " application_name=bench2", false, why);
    ASSERT_NE(db, nullptr) << why;
    EXPECT_EQ(setting(db, "application_name"), "bench2");
    db_close(db);
    // A password the server did not need is still never told.
    db = db_open(target + " password=s3cret", false, why);
    ASSERT_NE(db, nullptr) << why;
    DB_RESULT refused = db_exec(db, "SELECT capcode FROM nowhere");
    EXPECT_EQ(refused.status, DB_FAILED);
    EXPECT_NE(refused.why.find("dbname=test"), std::string::npos) << refused.why;
    EXPECT_EQ(refused.why.find("s3cret"), std::string::npos) << refused.why;
    db_close(db);
}

TEST_F(Postgres, AServerThatCannotBeReachedIsToldWithoutThePassword) {
    const std::string targets[] = {
        "host=/nonexistent/norvak port=5432 user=bench password=s3cret dbname=register",
        "postgresql://bench:s3cret@%2Fnonexistent%2Fnorvak/register",
        "postgresql:///register?host=/nonexistent/norvak&password=s3cret",
    };
    for (const std::string &t : targets) {
        std::string why;
        EXPECT_EQ(db_open(t, false, why), nullptr) << t;
        EXPECT_NE(why.find("cannot be reached"), std::string::npos) << why;
        EXPECT_NE(why.find("register"), std::string::npos) << why;
        EXPECT_EQ(why.find("s3cret"), std::string::npos) << why;
    }
    std::string why;
    EXPECT_EQ(db_open("host=/tmp password=s3cret colour=blue", false, why), nullptr);
    EXPECT_NE(why.find("colour"), std::string::npos) << why;
    EXPECT_EQ(why.find("s3cret"), std::string::npos) << why;
}

TEST_F(Postgres, AServerStoppedBetweenTwoStatementsIsAConnectionLost) {
    std::string why;
    DATABASE *db = db_open(target, false, why);
    ASSERT_NE(db, nullptr) << why;
    ASSERT_EQ(db_exec(db, "CREATE TABLE t(a BIGINT PRIMARY KEY)").status, DB_OK);
    ASSERT_EQ(db_begin(db).status, DB_OK);
    ASSERT_EQ(db_exec(db, "INSERT INTO t VALUES (1300016)").status, DB_OK);
    ASSERT_TRUE(private_postgres_stop(why)) << why;
    DB_RESULT lost = db_commit(db);
    EXPECT_EQ(lost.status, DB_GONE) << lost.why;
    EXPECT_NE(lost.why.find("was lost"), std::string::npos) << lost.why;
    EXPECT_NE(lost.why.find(db_shown(target)), std::string::npos) << lost.why;
    // Every statement after it says the same, streamed or not, and none
    // waits.
    EXPECT_EQ(db_exec(db, "SELECT 1").status, DB_GONE);
    auto each = [](void *, const DB_ROW &) { return true; };
    EXPECT_EQ(db_each(db, "SELECT a FROM t", {}, each, nullptr).status, DB_GONE);
    EXPECT_EQ(db_script(db, "SELECT 1; SELECT 2").status, DB_GONE);
    // The server back: a new connection works, and the transaction that was
    // not committed left nothing.
    ASSERT_TRUE(private_postgres_start(why)) << why;
    EXPECT_EQ(db_exec(db, "SELECT 1").status, DB_GONE);
    db_close(db);
    db = db_open(target, false, why);
    ASSERT_NE(db, nullptr) << why;
    DB_RESULT left = db_exec(db, "SELECT count(*) FROM t");
    EXPECT_EQ(left.rows.at(0).at(0).text, "0");
    db_close(db);
}

TEST_F(Postgres, AServerStoppedWhileRowsAreReadIsAConnectionLost) {
    std::string why;
    DATABASE *db = db_open(target, false, why);
    ASSERT_NE(db, nullptr) << why;
    ASSERT_EQ(
        db_exec(db, "CREATE TABLE t AS SELECT g AS a FROM generate_series(1, 200000) g").status,
        DB_OK);
    struct STOPPER {
        long long rows = 0;
        std::string why;
    } stopper;
    auto each = [](void *caller, const DB_ROW &) {
        auto *s = static_cast<STOPPER *>(caller);
        if (++s->rows == 1) private_postgres_stop(s->why);
        return true;
    };
    DB_RESULT r = db_each(db, "SELECT a FROM t ORDER BY a", {}, each, &stopper);
    EXPECT_TRUE(stopper.why.empty()) << stopper.why;
    EXPECT_EQ(r.status, DB_GONE) << r.why << " after " << stopper.rows << " rows";
    EXPECT_FALSE(r.why.empty());
    db_close(db);
}

} // namespace
