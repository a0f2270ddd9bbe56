#include "register/log_import.h"
#include "files/dosfile.h"
#include "log/programming_log.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

IMPORT_ROLES import_roles = nullptr;

namespace {

const char *const ENTRY_COLUMNS =
    "time, operation, record, result, result_text, verified, pager_bytes, capcode_1, "
    "capcode_2, capcode_3, capcode_4, capcode_5, capcode_6, frame, baud_rate, logic, "
    "serial_number";

// The statement that makes an entry: the log's columns, then what a line
// held past them, the pager, the bench and the copy.
std::string insert_statement() {
    std::string sql = std::string("INSERT INTO entries (") + ENTRY_COLUMNS +
                      ", extra, pager, bench, copy) VALUES (";
    for (int i = 1; i <= LOG_COLUMNS + 4; ++i)
        sql += (i > 1 ? ", $" : "$") + std::to_string(i);
    return sql + ") RETURNING id";
}

DB_VALUE id_or_null(long long id) {
    return id > 0 ? db_number(id) : db_null();
}

// A capcode as the log's readers take it: its digits after spaces, a sign
// and zeros, as atol reads them.
long long capcode_number(const std::string &text) {
    return std::strtoll(text.c_str(), nullptr, 10);
}

long long first_number(const DB_RESULT &r) {
    if (r.rows.empty() || r.rows[0].empty() || r.rows[0][0].null) return 0;
    return std::atoll(r.rows[0][0].text.c_str());
}

bool failed(const DB_RESULT &r, std::string &why) {
    if (r.status == DB_OK) return false;
    why = r.why;
    return true;
}

} // namespace

long long insert_entry(DATABASE *db, const std::vector<std::string> &fields, long long pager,
                       const std::string &bench, const std::string &copy, std::string &why) {
    static const std::string sql = insert_statement();
    std::vector<DB_VALUE> params;
    params.reserve(LOG_COLUMNS + 4);
    for (std::size_t i = 0; i < std::size_t(LOG_COLUMNS); ++i)
        params.push_back(i < fields.size() ? db_text(fields[i])
                         : i == 0          ? db_text("") // time is never NULL
                                           : db_null());
    if (fields.size() > std::size_t(LOG_COLUMNS)) {
        // What a line held past the log's columns, as CSV without its line
        // end: written back after them as it was.
        std::string extra =
            csv_line(std::vector<std::string>(fields.begin() + LOG_COLUMNS, fields.end()));
        extra.resize(extra.size() - 2);
        params.push_back(db_text(extra));
    } else {
        params.push_back(db_null());
    }
    params.push_back(id_or_null(pager));
    params.push_back(db_text(bench));
    params.push_back(db_text(copy));
    DB_RESULT made = db_exec(db, sql, params);
    if (failed(made, why)) return -1;
    long long id = first_number(made);
    for (int i = 0; i < 6; ++i) {
        std::size_t column = std::size_t(LOG_CAPCODE_1 + i);
        if (column >= fields.size() || fields[column].empty()) continue;
        DB_RESULT r = db_exec(db,
                              "INSERT INTO entry_capcodes (capcode, entry) VALUES ($1, $2) "
                              "ON CONFLICT (capcode, entry) DO NOTHING",
                              {db_number(capcode_number(fields[column])), db_number(id)});
        if (failed(r, why)) return -1;
    }
    return id;
}

long long imported_pager(DATABASE *db, const std::vector<std::string> &f, const std::string &bench,
                         std::string &why) {
    if (f.size() < std::size_t(LOG_COLUMNS)) return 0;
    const std::string &operation = f[LOG_OPERATION];
    bool programmed = (operation == "program" || operation == "run") && f[LOG_RESULT] == "0";
    // A run's pager given up keeps its capcodes: none goes to another pager.
    bool given_up = operation == "run" && f[LOG_RESULT].empty() && !f[LOG_RESULT_TEXT].empty();
    bool any = false;
    for (int i = 0; i < 6; ++i)
        any = any || !f[LOG_CAPCODE_1 + i].empty();
    if ((!programmed && !given_up) || !any) return 0;

    bool individual[6] = {true, false, false, false, false, false};
    if (!import_roles || !import_roles(f[LOG_RECORD], individual)) {
        std::memset(individual, 0, sizeof individual);
        individual[0] = true;
    }
    std::string roles;
    for (int i = 0; i < 6; ++i)
        if (individual[i] && !f[LOG_CAPCODE_1 + i].empty())
            roles += (roles.empty() ? "" : ",") + std::to_string(i + 1);

    // The same pager again: the live one of its serial, or else the pager
    // without a serial that holds its first individual capcode.
    const std::string &serial = f[LOG_SERIAL];
    long long pager = 0;
    DB_RESULT r;
    if (!serial.empty()) {
        r = db_exec(db,
                    "SELECT id FROM pagers WHERE serial = $1 "
                    "AND state IN ('reserved', 'programmed', 'unknown')",
                    {db_text(serial)});
        if (failed(r, why)) return -1;
        pager = first_number(r);
    }
    for (int i = 0; i < 6 && !pager; ++i) {
        if (!individual[i] || f[LOG_CAPCODE_1 + i].empty()) continue;
        r = db_exec(db,
                    "SELECT p.id FROM holds h JOIN pagers p ON p.id = h.pager "
                    "WHERE h.capcode = $1 AND p.serial IS NULL",
                    {db_number(capcode_number(f[LOG_CAPCODE_1 + i]))});
        if (failed(r, why)) return -1;
        pager = first_number(r);
        break;
    }

    const char *state = programmed ? "programmed" : "unknown";
    std::vector<DB_VALUE> p;
    p.push_back(serial.empty() ? db_null() : db_text(serial));
    p.push_back(db_text(f[LOG_RECORD]));
    for (int i = 0; i < 6; ++i)
        p.push_back(db_text(f[LOG_CAPCODE_1 + i]));
    p.push_back(db_text(roles));
    p.push_back(db_text(f[LOG_FRAME]));
    p.push_back(db_text(f[LOG_BAUD_RATE]));
    p.push_back(db_text(state));
    p.push_back(programmed ? db_text(f[LOG_TIME]) : db_null());
    const std::string &verified = f[LOG_VERIFIED];
    p.push_back(verified == "yes" ? db_number(1) : verified == "no" ? db_number(0) : db_null());
    p.push_back(db_text(bench));
    p.push_back(db_text(f[LOG_TIME]));
    if (pager) {
        p.push_back(db_number(pager));
        r = db_exec(db,
                    "UPDATE pagers SET serial = $1, record = $2, capcode_1 = $3, capcode_2 = $4, "
                    "capcode_3 = $5, capcode_4 = $6, capcode_5 = $7, capcode_6 = $8, "
                    "individual = $9, frame = $10, baud_rate = $11, state = $12, "
                    "programmed = COALESCE($13, programmed), verified = $14, bench = $15, "
                    "changed = $16 WHERE id = $17",
                    p);
        if (failed(r, why)) return -1;
        // What it held before and holds no longer is let go.
        r = db_exec(db, "DELETE FROM holds WHERE pager = $1", {db_number(pager)});
        if (failed(r, why)) return -1;
    } else {
        r = db_exec(db,
                    "INSERT INTO pagers (serial, record, capcode_1, capcode_2, capcode_3, "
                    "capcode_4, capcode_5, capcode_6, individual, frame, baud_rate, state, "
                    "programmed, verified, bench, changed) VALUES ($1, $2, $3, $4, $5, $6, $7, "
                    "$8, $9, $10, $11, $12, $13, $14, $15, $16) RETURNING id",
                    p);
        if (failed(r, why)) return -1;
        pager = first_number(r);
    }
    // Its individual capcodes are its own from now on. An old log that gave
    // one to two pagers: the later programming holds it.
    for (int i = 0; i < 6; ++i) {
        if (!individual[i] || f[LOG_CAPCODE_1 + i].empty()) continue;
        r = db_exec(db,
                    "INSERT INTO holds (capcode, pager, since) VALUES ($1, $2, $3) "
                    "ON CONFLICT (capcode) DO UPDATE SET pager = excluded.pager, "
                    "since = excluded.since",
                    {db_number(capcode_number(f[LOG_CAPCODE_1 + i])), db_number(pager),
                     db_text(f[LOG_TIME])});
        if (failed(r, why)) return -1;
    }
    return pager;
}

bool copy_mark(DATABASE *db, const std::string &copy, const char *file, const std::string &bench,
               CSV_MARK &mark, std::string &why, bool later) {
    DB_RESULT r =
        db_exec(db, "SELECT entry, bytes FROM csv_copies WHERE copy = $1", {db_text(copy)});
    if (failed(r, why)) return false;
    if (!r.rows.empty()) {
        mark.entry = std::atoll(r.rows[0][0].text.c_str());
        mark.bytes = std::atoll(r.rows[0][1].text.c_str());
        return true;
    }
    mark = CSV_MARK{};
    FILE *in = dos_fopen(file, "rb");
    if (!in && errno != ENOENT && later) {
        mark.entry = -1;
        return true;
    }
    if (!in && errno != ENOENT) {
        why = "cannot read " + std::string(file) + ": " + log_problem(errno);
        return false;
    }
    if (in) {
        // The log as long as it is now, a record at a time.
        std::fseek(in, 0, SEEK_END);
        long length = std::ftell(in);
        std::fseek(in, 0, SEEK_SET);
        CSV_READER log;
        csv_open(log, in, std::uint64_t(length < 0 ? 0 : length));
        std::vector<std::string> fields;
        bool first = true, torn = false;
        const std::vector<std::string> header(LOG_HEADER, LOG_HEADER + LOG_COLUMNS);
        while (csv_next(log)) {
            fields.assign(log.record.fields.begin(), log.record.fields.end());
            std::string_view line = log.record.line;
            torn = line.empty() || (line.back() != '\n' && line.back() != '\r');
            if (first && fields == header) {
                first = false;
                continue;
            }
            first = false;
            long long pager = imported_pager(db, fields, bench, why);
            if (pager < 0) break;
            long long id = insert_entry(db, fields, pager, bench, copy, why);
            if (id < 0) break;
            mark.entry = id;
        }
        bool read_failed = log.failed;
        std::fclose(in);
        if (!why.empty()) return false;
        if (read_failed) {
            why = "cannot read " + std::string(file) + ": " + std::strerror(EIO);
            return false;
        }
        // A last line that a full disk cut off: the copy is written again
        // whole at the next entry, so that no line is glued to it.
        mark.bytes = torn ? -1 : length;
    }
    r = db_exec(db, "INSERT INTO csv_copies (copy, entry, bytes) VALUES ($1, $2, $3)",
                {db_text(copy), db_number(mark.entry), db_number(mark.bytes)});
    return !failed(r, why);
}

std::string log_copy() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(dos_host_path(LOG_FILE), error);
    return error ? dos_host_path(LOG_FILE) : path.lexically_normal().string();
}

bool import_log_once(DATABASE *db, const std::string &bench, std::string &why) {
    std::string copy = log_copy();
    DB_RESULT r = db_exec(db, "SELECT 1 FROM csv_copies WHERE copy = $1", {db_text(copy)});
    if (failed(r, why)) return false;
    if (!r.rows.empty()) return true;
    // Only a log that can be read is taken in now; any other thing at its
    // name is for the copy's next entry to tell.
    FILE *log = dos_fopen(LOG_FILE, "rb");
    if (!log) return true;
    std::fclose(log);
    r = db_begin(db);
    if (failed(r, why)) return false;
    CSV_MARK mark;
    if (!copy_mark(db, copy, LOG_FILE, bench, mark, why)) {
        db_rollback(db);
        return false;
    }
    r = db_commit(db);
    if (failed(r, why)) return false;
    // A SQLite register's write-ahead log now holds the whole old log, and
    // every program that opens the file first reads all of it again until a
    // write starts it over: it is emptied into the file at once. One that
    // cannot be (another program reads the file) is emptied later as usual.
    if (db_kind(db) == DB_SQLITE) db_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    return true;
}
