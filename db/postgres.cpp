// A register on a PostgreSQL server that several benches share.
#include "db/database.h"
#include "db/drivers.h"
#include "db/pq_library.h"

#include <cstdlib>
#include <string>
#include <vector>

struct POSTGRES_DB {
    PGconn *connection = nullptr;
    std::string shown;      // the target without its password, for every why
    bool streaming = false; // a db_each is handing out rows
};

namespace {

// How long a connection is tried before the server is taken as out of
// reach, in seconds, unless the target says.
const char *const CONNECT_TIMEOUT = "10";

std::string trimmed(const char *text) {
    std::string out = text ? text : "";
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

bool starts_with(const std::string &text, const char *prefix) {
    return text.rfind(prefix, 0) == 0;
}

// A state that tells the server went away: shutting down or restarting
// (57P01-57P03), or the connection itself failed (08...).
bool gone_state(const std::string &state) {
    return starts_with(state, "57P0") || starts_with(state, "08");
}

DB_STATUS status_of(POSTGRES_DB *db, const std::string &state) {
    // No state at all: the client library's own failure, which is the
    // connection's (the server closed it, the socket failed).
    if (state.empty() || pq.PQstatus(db->connection) == CONNECTION_BAD) return DB_GONE;
    if (gone_state(state) && state != "08P01") return DB_GONE;
    if (starts_with(state, "23")) return DB_CONFLICT;
    // A lock not granted in time, a deadlock, a transaction that another
    // one's change made impossible: all of them clear when tried again.
    if (state == "55P03" || state == "40P01" || state == "40001") return DB_BUSY;
    return DB_FAILED;
}

// The server's notices (a warning that it shuts down) would go to the
// screen: the errors that matter come with the statement's result.
void no_notices(void *, const char *) {}

// What RES (null when the server gave none) came to, in words with the
// server's name.
DB_RESULT failure(POSTGRES_DB *db, const PGresult *res) {
    std::string state = res ? trimmed(pq.PQresultErrorField(res, PG_DIAG_SQLSTATE)) : "";
    DB_RESULT result;
    result.status = status_of(db, state);
    std::string message = res ? trimmed(pq.PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY)) : "";
    if (message.empty()) message = trimmed(pq.PQerrorMessage(db->connection));
    if (message.empty()) message = "no reason given";
    switch (result.status) {
    case DB_GONE: result.why = "the connection to " + db->shown + " was lost: " + message; break;
    case DB_BUSY:
        result.why = db->shown + ": another bench kept a lock past " +
                     std::to_string(db_busy_ms()) + " ms: " + message;
        break;
    default: result.why = db->shown + ": " + message;
    }
    return result;
}

DB_RESULT gone(POSTGRES_DB *db) {
    DB_RESULT result;
    result.status = DB_GONE;
    result.why = "the connection to " + db->shown +
                 " was lost: " + trimmed(pq.PQerrorMessage(db->connection));
    return result;
}

void add_row(const PGresult *res, int r, DB_ROW &row) {
    int columns = pq.PQnfields(res);
    row.assign(columns, DB_VALUE{});
    for (int c = 0; c < columns; ++c) {
        if (pq.PQgetisnull(res, r, c)) continue;
        row[c].null = false;
        row[c].text.assign(pq.PQgetvalue(res, r, c), pq.PQgetlength(res, r, c));
    }
}

long long changed_by(const PGresult *res) {
    // A query's count is of the rows it gave, not of rows changed.
    if (starts_with(trimmed(pq.PQcmdStatus(const_cast<PGresult *>(res))), "SELECT")) return 0;
    return std::atoll(pq.PQcmdTuples(const_cast<PGresult *>(res)));
}

struct PARAMETERS {
    std::vector<const char *> values;
    std::vector<int> lengths;
};

PARAMETERS parameters(const std::vector<DB_VALUE> &params) {
    PARAMETERS p;
    for (const DB_VALUE &value : params) {
        p.values.push_back(value.null ? nullptr : value.text.c_str());
        p.lengths.push_back((int)value.text.size());
    }
    return p;
}

// Everything the server still has to say about the last query, read and
// dropped, so that the connection takes the next one.
void drain(POSTGRES_DB *db) {
    while (PGresult *res = pq.PQgetResult(db->connection))
        pq.PQclear(res);
}

DB_RESULT stream(POSTGRES_DB *db, const std::string &sql, const std::vector<DB_VALUE> &params,
                 DB_EACH each, void *caller) {
    PARAMETERS p = parameters(params);
    if (!pq.PQsendQueryParams(db->connection, sql.c_str(), (int)params.size(), nullptr,
                              p.values.data(), p.lengths.data(), nullptr, 0))
        return failure(db, nullptr);
    pq.PQsetSingleRowMode(db->connection);
    db->streaming = true;
    DB_RESULT result;
    bool wanted = true, told = false;
    DB_ROW row;
    // Rows are taken one at a time until the last; after the caller stopped
    // the rest are read and dropped (a cancel would end the transaction
    // the query may be part of).
    while (PGresult *res = pq.PQgetResult(db->connection)) {
        ExecStatusType status = pq.PQresultStatus(res);
        if (status == PGRES_SINGLE_TUPLE) {
            if (wanted) {
                add_row(res, 0, row);
                wanted = each(caller, row);
            }
        } else if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
            result.changed = changed_by(res);
        } else if (!told) {
            result = failure(db, res);
            told = true;
        }
        pq.PQclear(res);
    }
    db->streaming = false;
    if (!told && pq.PQstatus(db->connection) == CONNECTION_BAD) result = gone(db);
    return result;
}

} // namespace

POSTGRES_DB *postgres_open(const std::string &target, std::string &why) {
    why = load_pq_library();
    if (!why.empty()) return nullptr;
    std::string shown = db_shown(target);
    char *parse_error = nullptr;
    PQconninfoOption *options = pq.PQconninfoParse(target.c_str(), &parse_error);
    if (!options) {
        why = shown + " is no connection string the PostgreSQL client takes: " +
              (parse_error ? trimmed(parse_error) : std::string("out of memory"));
        if (parse_error) pq.PQfreemem(parse_error);
        return nullptr;
    }
    std::vector<const char *> keywords, values;
    bool timeout = false, application = false;
    for (PQconninfoOption *o = options; o->keyword; ++o) {
        if (!o->val) continue;
        keywords.push_back(o->keyword);
        values.push_back(o->val);
        timeout = timeout || std::string(o->keyword) == "connect_timeout";
        application = application || std::string(o->keyword) == "application_name";
    }
    if (!timeout) {
        keywords.push_back("connect_timeout");
        values.push_back(CONNECT_TIMEOUT);
    }
    if (!application) {
        keywords.push_back("application_name");
        values.push_back("norvak");
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    auto *db = new POSTGRES_DB;
    db->shown = shown;
    db->connection = pq.PQconnectdbParams(keywords.data(), values.data(), 0);
    pq.PQconninfoFree(options);
    if (!db->connection || pq.PQstatus(db->connection) != CONNECTION_OK) {
        why = shown + " cannot be reached: " +
              (db->connection ? trimmed(pq.PQerrorMessage(db->connection)) : "out of memory");
        postgres_close(db);
        return nullptr;
    }
    pq.PQsetNoticeProcessor(db->connection, no_notices, nullptr);
    // Every wait for a row or table another bench holds is bounded.
    DB_RESULT set =
        postgres_script(db, "SET lock_timeout = '" + std::to_string(db_busy_ms()) + "ms'");
    if (set.status != DB_OK) {
        why = set.why;
        postgres_close(db);
        return nullptr;
    }
    return db;
}

void postgres_close(POSTGRES_DB *db) {
    if (!db) return;
    if (db->connection) pq.PQfinish(db->connection);
    delete db;
}

bool postgres_lost(const POSTGRES_DB *db) {
    return pq.PQstatus(db->connection) == CONNECTION_BAD;
}

namespace {

// Why a statement or a script cannot go to the server now: one while the
// rows of a query are still being read, or the connection lost; DB_OK to
// go on.
DB_RESULT not_now(POSTGRES_DB *db, const char *what) {
    if (db->streaming)
        return DB_RESULT{DB_FAILED,
                         db->shown + ": a " + what +
                             " was run while the rows of a query were still being read",
                         {},
                         0};
    if (postgres_lost(db)) return gone(db);
    return DB_RESULT{};
}

} // namespace

DB_RESULT postgres_run(POSTGRES_DB *db, const std::string &sql, const std::vector<DB_VALUE> &params,
                       DB_EACH each, void *caller) {
    if (DB_RESULT refused = not_now(db, "statement"); refused.status != DB_OK) return refused;
    if (each) return stream(db, sql, params, each, caller);
    PARAMETERS p = parameters(params);
    PGresult *res = pq.PQexecParams(db->connection, sql.c_str(), (int)params.size(), nullptr,
                                    p.values.data(), p.lengths.data(), nullptr, 0);
    ExecStatusType status = res ? pq.PQresultStatus(res) : PGRES_FATAL_ERROR;
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        DB_RESULT result = failure(db, res);
        pq.PQclear(res);
        return result;
    }
    DB_RESULT result;
    int rows = pq.PQntuples(res);
    result.rows.resize(rows);
    for (int r = 0; r < rows; ++r)
        add_row(res, r, result.rows[r]);
    result.changed = changed_by(res);
    pq.PQclear(res);
    return result;
}

DB_RESULT postgres_script(POSTGRES_DB *db, const std::string &sql) {
    if (DB_RESULT refused = not_now(db, "script"); refused.status != DB_OK) return refused;
    PGresult *res = pq.PQexec(db->connection, sql.c_str());
    ExecStatusType status = res ? pq.PQresultStatus(res) : PGRES_FATAL_ERROR;
    DB_RESULT result;
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) result = failure(db, res);
    pq.PQclear(res);
    // A script of several statements may leave more results behind.
    drain(db);
    return result;
}
