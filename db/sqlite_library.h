#pragma once
// SQLite's library, loaded when a register file is first opened: a start
// that opens none does not pay for it. The header gives the types and the
// prototypes; the functions come from the library at that moment, into one
// table.
#include <sqlite3.h>

#include <string>

// Every function of SQLite that the register's files use, by its own name.
#define NORVAK_SQLITE_FUNCTIONS(F)                                                                 \
    F(sqlite3_bind_null)                                                                           \
    F(sqlite3_bind_parameter_count)                                                                \
    F(sqlite3_bind_text)                                                                           \
    F(sqlite3_busy_timeout)                                                                        \
    F(sqlite3_clear_bindings)                                                                      \
    F(sqlite3_close_v2)                                                                            \
    F(sqlite3_column_bytes)                                                                        \
    F(sqlite3_column_count)                                                                        \
    F(sqlite3_column_text)                                                                         \
    F(sqlite3_column_type)                                                                         \
    F(sqlite3_errmsg)                                                                              \
    F(sqlite3_errstr)                                                                              \
    F(sqlite3_exec)                                                                                \
    F(sqlite3_extended_errcode)                                                                    \
    F(sqlite3_extended_result_codes)                                                               \
    F(sqlite3_finalize)                                                                            \
    F(sqlite3_get_autocommit)                                                                      \
    F(sqlite3_open_v2)                                                                             \
    F(sqlite3_prepare_v3)                                                                          \
    F(sqlite3_reset)                                                                               \
    F(sqlite3_step)                                                                                \
    F(sqlite3_stmt_busy)                                                                           \
    F(sqlite3_total_changes64)

struct SQLITE_LIBRARY {
#define NORVAK_SQLITE_POINTER(name) decltype(&::name) name = nullptr;
    NORVAK_SQLITE_FUNCTIONS(NORVAK_SQLITE_POINTER)
#undef NORVAK_SQLITE_POINTER
};

// The library's functions: valid once load_sqlite_library() has said so,
// and from then on.
extern const SQLITE_LIBRARY &sqlite;

// Loads the library the first time, and keeps it: "" when `sqlite` holds
// its functions, else why not: "SQLite's library libsqlite3.so.0 cannot be
// loaded: <why>". A failed load is tried again the next time. Safe from any
// thread.
std::string load_sqlite_library();

// Tests: the file loaded from now on in place of libsqlite3.so.0 (null:
// libsqlite3.so.0 again); the library loaded so far is forgotten.
void set_sqlite_library_name_for_tests(const char *name);
