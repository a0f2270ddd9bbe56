#pragma once
// The two kinds of database behind db/database.h: each driver opens, runs
// and closes its own connections; database.cpp picks the driver. The types
// of database.h are only named here, so that database.cpp can take this in
// while the drivers take in both.
#include <string>
#include <vector>

enum DB_KIND : unsigned char;
struct DB_VALUE;
struct DB_RESULT;

struct SQLITE_DB;
struct POSTGRES_DB;

struct DATABASE {
    DB_KIND kind;
    SQLITE_DB *sqlite = nullptr;
    POSTGRES_DB *postgres = nullptr;
};

// The rows of one statement: to EACH one at a time when it is given (false
// from it stops), else collected into the result.
using DB_EACH = bool (*)(void *caller, const std::vector<DB_VALUE> &row);

SQLITE_DB *sqlite_open(const std::string &path, bool create, std::string &why);
void sqlite_close(SQLITE_DB *db);
DB_RESULT sqlite_run(SQLITE_DB *db, const std::string &sql, const std::vector<DB_VALUE> &params,
                     DB_EACH each, void *caller);
DB_RESULT sqlite_script(SQLITE_DB *db, const std::string &sql);

POSTGRES_DB *postgres_open(const std::string &target, std::string &why);
void postgres_close(POSTGRES_DB *db);
bool postgres_lost(const POSTGRES_DB *db);
DB_RESULT postgres_run(POSTGRES_DB *db, const std::string &sql, const std::vector<DB_VALUE> &params,
                       DB_EACH each, void *caller);
DB_RESULT postgres_script(POSTGRES_DB *db, const std::string &sql);
