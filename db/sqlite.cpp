// A register in a SQLite file on this machine.
#include "db/database.h"
#include "db/drivers.h"
#include "db/sqlite_library.h"

#include <cctype>
#include <string>
#include <unordered_map>
#include <vector>

struct SQLITE_DB {
    sqlite3 *handle = nullptr;
    std::string path;
    // The statements prepared so far, by their text: the register runs the
    // same few again and again.
    std::unordered_map<std::string, sqlite3_stmt *> prepared;
};

namespace {

// The statement with $N parameters written as ?N, SQLite's own numbered
// form; a $ in a quoted string, name or comment is left as it is.
std::string numbered_parameters(const std::string &sql) {
    std::string out;
    out.reserve(sql.size());
    size_t i = 0;
    while (i < sql.size()) {
        char c = sql[i];
        if (c == '\'' || c == '"') {
            size_t end = sql.find(c, i + 1);
            end = end == std::string::npos ? sql.size() : end + 1;
            out.append(sql, i, end - i);
            i = end;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            size_t end = sql.find('\n', i);
            end = end == std::string::npos ? sql.size() : end;
            out.append(sql, i, end - i);
            i = end;
        } else if (c == '$' && i + 1 < sql.size() && std::isdigit((unsigned char)sql[i + 1])) {
            out += '?';
            ++i;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

DB_STATUS status_of(int code) {
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return DB_BUSY;
    case SQLITE_CONSTRAINT: return DB_CONFLICT;
    default: return DB_FAILED;
    }
}

// What the file's last call came to, in words with the file's path.
DB_RESULT failure(SQLITE_DB *db, int code) {
    DB_RESULT result;
    result.status = status_of(code);
    std::string message =
        db->handle ? sqlite.sqlite3_errmsg(db->handle) : sqlite.sqlite3_errstr(code);
    if (result.status == DB_BUSY)
        result.why = db->path + " is locked by another program (waited " +
                     std::to_string(db_busy_ms()) + " ms): " + message;
    else
        result.why = db->path + ": " + message;
    return result;
}

// The prepared statement for SQL, made the first time; one that a db_each
// further out is still stepping is not shared: a fresh one is made, and
// finalized by the caller (*own set).
int statement(SQLITE_DB *db, const std::string &sql, sqlite3_stmt **stmt, bool *own) {
    *own = false;
    auto found = db->prepared.find(sql);
    if (found != db->prepared.end() && !sqlite.sqlite3_stmt_busy(found->second)) {
        *stmt = found->second;
        return SQLITE_OK;
    }
    std::string text = numbered_parameters(sql);
    bool keep = found == db->prepared.end();
    int code = sqlite.sqlite3_prepare_v3(db->handle, text.c_str(), (int)text.size() + 1,
                                         keep ? SQLITE_PREPARE_PERSISTENT : 0, stmt, nullptr);
    if (code != SQLITE_OK) return code;
    if (!*stmt) return SQLITE_MISUSE; // no statement in the text
    if (keep)
        db->prepared.emplace(sql, *stmt);
    else
        *own = true;
    return SQLITE_OK;
}

DB_ROW row_of(sqlite3_stmt *stmt) {
    int columns = sqlite.sqlite3_column_count(stmt);
    DB_ROW row(columns);
    for (int c = 0; c < columns; ++c) {
        if (sqlite.sqlite3_column_type(stmt, c) == SQLITE_NULL) continue;
        const unsigned char *text = sqlite.sqlite3_column_text(stmt, c);
        int bytes = sqlite.sqlite3_column_bytes(stmt, c);
        row[c].null = false;
        if (text) row[c].text.assign(reinterpret_cast<const char *>(text), bytes);
    }
    return row;
}

} // namespace

SQLITE_DB *sqlite_open(const std::string &path, bool create, std::string &why) {
    why = load_sqlite_library();
    if (!why.empty()) return nullptr;
    auto *db = new SQLITE_DB;
    db->path = path;
    int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    int code = sqlite.sqlite3_open_v2(path.c_str(), &db->handle, flags, nullptr);
    if (code == SQLITE_OK) {
        sqlite.sqlite3_extended_result_codes(db->handle, 1);
        sqlite.sqlite3_busy_timeout(db->handle, db_busy_ms());
        // Opening reads nothing: the first read tells a file that is no
        // database, before anything could be written to it.
        code = sqlite.sqlite3_exec(db->handle, "PRAGMA schema_version", nullptr, nullptr, nullptr);
    }
    if (code == SQLITE_OK) return db;
    if ((code & 0xff) == SQLITE_NOTADB)
        why = path + " is not a SQLite database";
    else if ((code & 0xff) == SQLITE_CANTOPEN && !create)
        why = path + " cannot be opened: " +
              (db->handle ? sqlite.sqlite3_errmsg(db->handle) : sqlite.sqlite3_errstr(code));
    else
        why = failure(db, code).why;
    sqlite_close(db);
    return nullptr;
}

void sqlite_close(SQLITE_DB *db) {
    if (!db) return;
    for (auto &[sql, stmt] : db->prepared)
        sqlite.sqlite3_finalize(stmt);
    // close_v2: a statement not yet finalized would keep it open, not fail.
    if (db->handle) sqlite.sqlite3_close_v2(db->handle);
    delete db;
}

DB_RESULT sqlite_run(SQLITE_DB *db, const std::string &sql, const std::vector<DB_VALUE> &params,
                     DB_EACH each, void *caller) {
    sqlite3_stmt *stmt = nullptr;
    bool own = false;
    int code = statement(db, sql, &stmt, &own);
    if (code != SQLITE_OK) return failure(db, code);
    DB_RESULT result;
    // The rows this statement changed, whatever kind it is (a CREATE leaves
    // sqlite3_changes at the last INSERT's count).
    sqlite3_int64 before = sqlite.sqlite3_total_changes64(db->handle);
    int expected = sqlite.sqlite3_bind_parameter_count(stmt);
    if ((int)params.size() < expected) {
        result.status = DB_FAILED;
        result.why = db->path + ": the statement wants " + std::to_string(expected) +
                     " values and was given " + std::to_string(params.size());
    }
    for (int i = 0; result.status == DB_OK && i < expected; ++i) {
        const DB_VALUE &value = params[i];
        code = value.null ? sqlite.sqlite3_bind_null(stmt, i + 1)
                          : sqlite.sqlite3_bind_text(stmt, i + 1, value.text.data(),
                                                     (int)value.text.size(), SQLITE_STATIC);
        if (code != SQLITE_OK) result = failure(db, code);
    }
    while (result.status == DB_OK) {
        code = sqlite.sqlite3_step(stmt);
        if (code == SQLITE_DONE) {
            result.changed = sqlite.sqlite3_total_changes64(db->handle) - before;
            break;
        }
        if (code != SQLITE_ROW) {
            result = failure(db, code);
            break;
        }
        if (!each) {
            result.rows.push_back(row_of(stmt));
        } else if (!each(caller, row_of(stmt))) {
            break;
        }
    }
    // Reset at once: a read left half stepped would keep the file's read
    // lock and hold back other benches' writes.
    sqlite.sqlite3_reset(stmt);
    sqlite.sqlite3_clear_bindings(stmt);
    if (own) sqlite.sqlite3_finalize(stmt);
    return result;
}

DB_RESULT sqlite_script(SQLITE_DB *db, const std::string &sql) {
    int code = sqlite.sqlite3_exec(db->handle, sql.c_str(), nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) return failure(db, code);
    return DB_RESULT{};
}
