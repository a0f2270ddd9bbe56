#include "db/database.h"
#include "db/drivers.h"

#include <atomic>
#include <cctype>
#include <string>

namespace {

std::atomic<int> busy_ms{DB_BUSY_MS};

bool starts_with(const std::string &text, const char *prefix) {
    return text.rfind(prefix, 0) == 0;
}

size_t skip_blanks(const std::string &text, size_t i) {
    while (i < text.size() && std::isspace((unsigned char)text[i]))
        ++i;
    return i;
}

// Where the key=value word that begins at I ends: after its value, which
// may be quoted ('...' with \' and \\ inside).
size_t word_end(const std::string &text, size_t i) {
    size_t equals = text.find('=', i);
    if (equals == std::string::npos) return text.size();
    size_t v = skip_blanks(text, equals + 1);
    if (v < text.size() && text[v] == '\'') {
        for (++v; v < text.size() && text[v] != '\''; ++v)
            if (text[v] == '\\') ++v;
        return v < text.size() ? v + 1 : text.size();
    }
    while (v < text.size() && !std::isspace((unsigned char)text[v]))
        ++v;
    return v;
}

// The key of the key=value word at I.
std::string word_key(const std::string &text, size_t i) {
    size_t k = i;
    while (k < text.size() && (std::isalnum((unsigned char)text[k]) || text[k] == '_'))
        ++k;
    return text.substr(i, k - i);
}

// A URI with its user's password (user:password@) and any password=
// among its parameters left out.
std::string uri_shown(const std::string &uri) {
    std::string out = uri;
    size_t authority = out.find("://") + 3;
    size_t end = out.find_first_of("/?", authority);
    if (end == std::string::npos) end = out.size();
    size_t at = out.rfind('@', end);
    if (at != std::string::npos && at >= authority) {
        size_t colon = out.find(':', authority);
        if (colon != std::string::npos && colon < at) out.erase(colon, at - colon);
    }
    size_t query = out.find('?');
    if (query == std::string::npos) return out;
    std::string kept = out.substr(0, query);
    char separator = '?';
    size_t i = query + 1;
    while (i <= out.size()) {
        size_t amp = out.find('&', i);
        if (amp == std::string::npos) amp = out.size();
        std::string parameter = out.substr(i, amp - i);
        if (!parameter.empty() && !starts_with(parameter, "password=")) {
            kept += separator + parameter;
            separator = '&';
        }
        i = amp + 1;
    }
    return kept;
}

} // namespace

DB_VALUE db_text(const std::string &text) {
    return DB_VALUE{false, text};
}

DB_VALUE db_number(long long number) {
    return DB_VALUE{false, std::to_string(number)};
}

DB_VALUE db_null() {
    return DB_VALUE{};
}

int db_busy_ms() {
    return busy_ms.load();
}

void db_set_busy_ms(int ms) {
    busy_ms.store(ms);
}

bool db_is_server(const std::string &target) {
    if (starts_with(target, "postgresql://") || starts_with(target, "postgres://")) return true;
    // key=value words: a key (letters, digits, _) then =, as in
    // "host=/run/postgresql dbname=register". A path begins otherwise.
    size_t i = skip_blanks(target, 0);
    std::string key = word_key(target, i);
    if (key.empty()) return false;
    size_t after = skip_blanks(target, i + key.size());
    return after < target.size() && target[after] == '=';
}

std::string db_shown(const std::string &target) {
    if (!db_is_server(target)) return target;
    if (target.find("://") != std::string::npos) return uri_shown(target);
    std::string out;
    size_t i = skip_blanks(target, 0);
    while (i < target.size()) {
        size_t end = word_end(target, i);
        if (word_key(target, i) != "password")
            out += (out.empty() ? "" : " ") + target.substr(i, end - i);
        i = skip_blanks(target, end);
    }
    return out;
}

DATABASE *db_open(const std::string &target, bool create, std::string &why) {
    auto *db = new DATABASE;
    if (db_is_server(target)) {
        db->kind = DB_POSTGRES;
        db->postgres = postgres_open(target, why);
    } else {
        db->kind = DB_SQLITE;
        db->sqlite = sqlite_open(target, create, why);
    }
    if (db->postgres || db->sqlite) return db;
    delete db;
    return nullptr;
}

void db_close(DATABASE *db) {
    if (!db) return;
    sqlite_close(db->sqlite);
    postgres_close(db->postgres);
    delete db;
}

DB_KIND db_kind(const DATABASE *db) {
    return db->kind;
}

bool db_lost(const DATABASE *db) {
    return db->kind == DB_POSTGRES && postgres_lost(db->postgres);
}

DB_RESULT db_exec(DATABASE *db, const std::string &sql, const std::vector<DB_VALUE> &params) {
    if (db->kind == DB_SQLITE) return sqlite_run(db->sqlite, sql, params, nullptr, nullptr);
    return postgres_run(db->postgres, sql, params, nullptr, nullptr);
}

DB_RESULT db_each(DATABASE *db, const std::string &sql, const std::vector<DB_VALUE> &params,
                  bool (*each)(void *caller, const DB_ROW &row), void *caller) {
    if (db->kind == DB_SQLITE) return sqlite_run(db->sqlite, sql, params, each, caller);
    return postgres_run(db->postgres, sql, params, each, caller);
}

DB_RESULT db_script(DATABASE *db, const std::string &sql) {
    if (db->kind == DB_SQLITE) return sqlite_script(db->sqlite, sql);
    return postgres_script(db->postgres, sql);
}

DB_RESULT db_begin(DATABASE *db) {
    return db_exec(db, db->kind == DB_SQLITE ? "BEGIN IMMEDIATE" : "BEGIN");
}

DB_RESULT db_commit(DATABASE *db) {
    return db_exec(db, "COMMIT");
}

DB_RESULT db_rollback(DATABASE *db) {
    return db_exec(db, "ROLLBACK");
}
