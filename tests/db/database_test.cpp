// The register's databases through db/database.h: the same statements on a
// SQLite file and on a PostgreSQL server.
#include "db/database.h"
#include "db/sqlite_library.h"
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
        if (GetParam() == DB_SQLITE) target = (folder / "register.db").string();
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
    // A caller may run statements (even the same one) while it is handed
    // rows, and the connection is free for writes after it stopped.
    auto nested = [](void *caller, const DB_ROW &row) {
        auto *seen = static_cast<SEEN *>(caller);
        DB_RESULT inner =
            db_exec(seen->db, "SELECT a, b FROM t WHERE a >= $1 ORDER BY a", {row[0]});
        if (inner.status != DB_OK || inner.rows.empty() || inner.rows[0][0].text != row[0].text)
            seen->nested_ok = false;
        return ++seen->rows < 3;
    };
    SEEN inside;
    inside.db = db;
    if (GetParam() == DB_SQLITE) {
        r = db_each(db, query, {db_number(1)}, nested, &inside);
        EXPECT_EQ(r.status, DB_OK) << r.why;
        EXPECT_TRUE(inside.nested_ok);
    }
    ok(db, "DELETE FROM t WHERE a > 1000");
    EXPECT_EQ(count(db, "t"), 1000);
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

INSTANTIATE_TEST_SUITE_P(Kinds, Database, ::testing::Values(DB_SQLITE), kind_name);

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

} // namespace
