#pragma once
// The database the register keeps its tables in: a SQLite file on this
// machine, or a PostgreSQL server that several benches share. The client
// library of each is loaded when a database of its kind is first opened, so
// a start that opens none pays for neither.
//
// Statements are written once for both: parameters as $1, $2 ... (each a
// text or NULL), the SQL both speak (ON CONFLICT, RETURNING, CREATE ... IF
// NOT EXISTS). Where the two differ (the type of a row number), the
// statement asks db_kind().
#include <string>
#include <vector>

enum DB_KIND : unsigned char { DB_SQLITE, DB_POSTGRES };

// A value as a statement takes it or a row gives it: text, or NULL.
struct DB_VALUE {
    bool null = true;
    std::string text;
};
DB_VALUE db_text(const std::string &text);
DB_VALUE db_number(long long number);
DB_VALUE db_null();
using DB_ROW = std::vector<DB_VALUE>;

// What a statement came to.
enum DB_STATUS : unsigned char {
    DB_OK,
    DB_BUSY,     // another program kept the database locked past the bounded wait
    DB_CONFLICT, // a uniqueness or other constraint refused the change
    DB_GONE,     // the connection was lost (the server stopped or restarted):
                 // it stays lost, a new db_open is a new connection
    DB_FAILED,   // anything else (a full disk, a damaged file, a statement refused)
};

struct DB_RESULT {
    DB_STATUS status = DB_OK;
    std::string why;          // not DB_OK: in words, with the database's own, naming the
                              // file or the server (db_shown) once
    std::vector<DB_ROW> rows; // db_exec: the rows it gave
    long long changed = 0;    // the rows it inserted, updated or deleted
};

struct DATABASE; // one open connection

// Whether TARGET names a PostgreSQL server (a libpq connection string:
// "postgresql://..." or "postgres://...", or key=value words) rather than
// the path of a SQLite file.
bool db_is_server(const std::string &target);

// Opens TARGET. A SQLite file that is not there is made only when CREATE
// says so (a server's database is never made); one that is there but is no SQLite database is
// refused, never replaced. Null, with why (naming the file, or the server without any password the
// target holds), when it cannot be opened.
DATABASE *db_open(const std::string &target, bool create, std::string &why);
void db_close(DATABASE *db);
DB_KIND db_kind(const DATABASE *db);
// Whether the connection was lost (a statement said DB_GONE): only a new
// db_open reaches the server again. A SQLite file is never lost.
bool db_lost(const DATABASE *db);
// The target as it may be shown: a connection string's password left out.
std::string db_shown(const std::string &target);

// Runs one statement with its parameters, every row it gives collected.
DB_RESULT db_exec(DATABASE *db, const std::string &sql, const std::vector<DB_VALUE> &params = {});
// Runs one query, its rows handed to EACH one at a time as they come (a
// million rows are never in memory at once); EACH returns false to stop
// (on PostgreSQL the rest are then read and dropped, so a transaction the
// query is part of goes on). EACH runs no statement on DB itself: a
// PostgreSQL connection refuses one while the rows come (DB_FAILED).
DB_RESULT db_each(DATABASE *db, const std::string &sql, const std::vector<DB_VALUE> &params,
                  bool (*each)(void *caller, const DB_ROW &row), void *caller);
// Several statements without parameters, in order (a schema).
DB_RESULT db_script(DATABASE *db, const std::string &sql);

// A transaction: on SQLite one that takes the write lock at once (BEGIN
// IMMEDIATE), so two benches on one file queue at its start instead of
// failing at their first write; on PostgreSQL a plain one. Every wait for
// a lock is bounded (DB_BUSY).
DB_RESULT db_begin(DATABASE *db);
DB_RESULT db_commit(DATABASE *db);
DB_RESULT db_rollback(DATABASE *db);

// How long a statement waits for a lock another program holds before it
// gives up with DB_BUSY: 5 s.
const int DB_BUSY_MS = 5000;
// The wait that connections opened from now on use: DB_BUSY_MS unless set
// otherwise (tests shorten it so that a refusal comes in a fraction of a
// second). Safe from any thread.
int db_busy_ms();
void db_set_busy_ms(int ms);
