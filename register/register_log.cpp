#include "register/register_log.h"
#include "base/host.h"
#include "files/dosfile.h"
#include "files/shared_log.h"
#include "register/log_import.h"
#include "register/register.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

const char *const ENTRY_SELECT =
    "id, time, operation, record, result, result_text, verified, pager_bytes, capcode_1, "
    "capcode_2, capcode_3, capcode_4, capcode_5, capcode_6, frame, baud_rate, logic, "
    "serial_number, extra";

namespace {

// The register's last reason for an entry it could not take.
std::string unregistered_why;

// A copy's lines are written a batch at a time, so that a copy far behind
// is caught up in bounded memory.
const std::size_t BATCH_BYTES = 1 << 20;

std::string header_line() {
    return csv_line(std::vector<std::string>(LOG_HEADER, LOG_HEADER + LOG_COLUMNS));
}

bool failed(const DB_RESULT &r, std::string &why) {
    if (r.status == DB_OK) return false;
    why = r.why;
    return true;
}

// A name beside the copy for the one found changed: the first of
// log.csv.old, log.csv.old2 ... that nothing holds.
std::string found_copy_name() {
    std::string base = std::string(LOG_FILE) + ".old";
    for (int n = 1; n < 1000; ++n) {
        std::string name = n == 1 ? base : base + std::to_string(n);
        std::error_code error;
        if (!std::filesystem::exists(dos_host_path(name.c_str()), error) && !error) return name;
    }
    return base + "999";
}

struct PENDING {
    std::string text;
    long long last = 0; // the last entry in text
    std::size_t first_line = 0;
    long long count = 0;
};

bool add_line(void *caller, const DB_ROW &row) {
    PENDING &p = *static_cast<PENDING *>(caller);
    ENTRY_LINE line;
    entry_of_row(row, line);
    p.text += entry_csv_line(line);
    if (p.count++ == 0) p.first_line = p.text.size();
    p.last = line.id;
    return p.text.size() < BATCH_BYTES;
}

// The entries of COPY after AFTER, as the lines of the copy, a batch.
bool pending_lines(DATABASE *db, const std::string &copy, long long after, PENDING &p,
                   std::string &why) {
    p = PENDING{};
    DB_RESULT r = db_each(db,
                          std::string("SELECT ") + ENTRY_SELECT +
                              " FROM entries WHERE copy = $1 AND id > $2 ORDER BY id",
                          {db_text(copy), db_number(after)}, add_line, &p);
    return !failed(r, why);
}

struct WHOLE {
    FILE *out;
    long long last = 0;
    long long bytes = 0;
    bool failed = false;
};

bool write_line(void *caller, const DB_ROW &row) {
    WHOLE &w = *static_cast<WHOLE *>(caller);
    ENTRY_LINE line;
    entry_of_row(row, line);
    std::string text = entry_csv_line(line);
    if (std::fwrite(text.data(), 1, text.size(), w.out) != text.size()) w.failed = true;
    w.bytes += (long long)text.size();
    w.last = line.id;
    return !w.failed;
}

// The copy written again whole from the register, the file found kept
// beside it. 0 or the errno of why not.
int rewrite_copy(DATABASE *db, const std::string &copy, CSV_MARK &mark, std::string &why) {
    std::string kept = found_copy_name();
    FILE *out = dos_fopen_replace(LOG_FILE, kept.c_str(), "wb");
    if (!out) {
        int error = errno;
        why = log_problem(error);
        return error;
    }
    WHOLE w{out};
    std::string header = header_line();
    w.failed = std::fwrite(header.data(), 1, header.size(), out) != header.size();
    w.bytes = (long long)header.size();
    DB_RESULT r = db_each(
        db, std::string("SELECT ") + ENTRY_SELECT + " FROM entries WHERE copy = $1 ORDER BY id",
        {db_text(copy)}, write_line, &w);
    if (failed(r, why) || w.failed) {
        std::fclose(out); // the file stays as it was found
        if (w.failed) why = log_problem(ENOSPC);
        return w.failed ? ENOSPC : EIO;
    }
    int error = 0;
    if (dos_commit(out, &error) == DOS_COMMIT_FAILED) {
        why = log_problem(error);
        return error ? error : EIO;
    }
    mark.entry = w.last;
    mark.bytes = w.bytes;
    return 0;
}

// Holding the write lock: the copy brought up to date, its mark noted.
int catch_up(DATABASE *db, std::string &why) {
    std::string copy = log_copy();
    CSV_MARK mark;
    if (!copy_mark(db, copy, LOG_FILE, register_bench(), mark, why))
        return errno && errno != ENOENT ? errno : EIO;
    int error = 0;
    for (;;) {
        PENDING p;
        if (!pending_lines(db, copy, mark.entry, p, why)) return EIO;
        if (p.count == 0) break;
        std::string header = mark.bytes == 0 ? header_line() : "";
        long long length = 0;
        error = mark.bytes < 0 ? -1 : host_append_at(LOG_FILE, mark.bytes, header, p.text, &length);
        if (error == -1 && mark.bytes >= 0 &&
            length == mark.bytes + (long long)(header.size() + p.first_line)) {
            // Killed after its write and before the note: the next line is
            // there already.
            DB_RESULT r = db_exec(
                db,
                std::string(
                    "SELECT id FROM entries WHERE copy = $1 AND id > $2 ORDER BY id LIMIT 1"),
                {db_text(copy), db_number(mark.entry)});
            if (failed(r, why)) return EIO;
            mark.entry = std::atoll(r.rows[0][0].text.c_str());
            mark.bytes = length;
            error = 0;
        } else if (error == -1) {
            error = rewrite_copy(db, copy, mark, why);
            if (error) return error;
        } else if (error) {
            why = log_problem(error);
            return error;
        } else {
            mark.entry = p.last;
            mark.bytes = length;
        }
        DB_RESULT r = db_exec(db, "UPDATE csv_copies SET entry = $2, bytes = $3 WHERE copy = $1",
                              {db_text(copy), db_number(mark.entry), db_number(mark.bytes)});
        if (failed(r, why)) return EIO;
    }
    return 0;
}

} // namespace

void entry_of_row(const DB_ROW &row, ENTRY_LINE &line) {
    line.id = std::atoll(row[0].text.c_str());
    std::size_t given = 0;
    for (std::size_t i = 0; i < std::size_t(LOG_COLUMNS); ++i)
        if (!row[1 + i].null) given = i + 1;
    line.fields.resize(given);
    for (std::size_t i = 0; i < given; ++i)
        line.fields[i] = row[1 + i].text;
    line.whole = given == std::size_t(LOG_COLUMNS);
    const DB_VALUE &extra = row[1 + LOG_COLUMNS];
    line.extra = extra.null ? "" : extra.text;
    if (!extra.null) line.extra.insert(0, ",");
}

std::string entry_csv_line(const ENTRY_LINE &line) {
    std::string text = csv_line(line.fields);
    if (!line.extra.empty()) text.insert(text.size() - 2, line.extra);
    return text;
}

long long register_entry(const LOG_ENTRY &entry, std::string &why) {
    DATABASE *db = register_db(why);
    if (!db) return -1;
    DB_RESULT r = db_begin(db);
    if (failed(r, why)) return -1;
    // The copy's mark is made with the first entry for it (an old log there
    // taken in first), so that no entry of a copy is ever without one.
    std::string copy = log_copy(), bench = register_bench();
    CSV_MARK mark;
    long long id = -1;
    if (copy_mark(db, copy, LOG_FILE, bench, mark, why, true))
        id = insert_entry(db, log_fields(entry, host_iso_time()), entry.pager, bench, copy, why);
    if (id < 0) {
        db_rollback(db);
        return -1;
    }
    r = db_commit(db);
    if (failed(r, why)) return -1;
    return id;
}

int update_log_copy(std::string &why) {
    DATABASE *db = register_db(why);
    if (!db) return EIO;
    dos_mkdir("data");
    DB_RESULT r = db_begin(db);
    if (failed(r, why)) return EIO;
    int error = catch_up(db, why);
    // What the copy took is noted even when a later batch failed.
    r = db_commit(db);
    if (r.status != DB_OK && !error) {
        why = r.why;
        error = EIO;
    }
    return error;
}

int append_log(const LOG_ENTRY &entry, std::string *why) {
    std::string reason;
    if (register_entry(entry, reason) < 0) {
        unregistered_why = reason;
        if (why) *why = reason;
        return LOG_UNREGISTERED;
    }
    int error = update_log_copy(reason);
    if (error && why) *why = reason;
    return error;
}

std::string append_problem(int error) {
    if (error == LOG_UNREGISTERED)
        return "the register could not take the entry: " + unregistered_why;
    return log_problem(error);
}
