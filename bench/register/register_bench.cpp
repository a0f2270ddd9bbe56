// The register's cost with a shop's history in it: 1,000,000 programmings
// (a pager each, its individual capcode held, its entry with two capcodes,
// the second a group capcode all of them share). A SQLite file takes them
// in from a data/log.csv of as many lines by the register's own import, in
// one transaction; a PostgreSQL server over its Unix socket (the tests'
// private server, started again with every commit synced to the disk, as a
// shop's server runs) is given the same rows, a thousand to a statement in
// one transaction, as another bench's entries. Then:
//   - one programming's register work, each of many pagers given the next
//     free capcode after the last one: the reservation (the pager's look-up
//     and its hold, one transaction) and the end of its programming (its
//     entry, the CSV copy brought up to date, the pager's state): the median
//     and the slowest tenth beside the goal, 1% of the write exchange's line
//     floor (13 ms);
//   - the register's questions: the next free capcode after the last one
//     given and the next ten of a frame no pager has (who --free); who holds
//     capcode N, in this process and as `norvak who N`, beside
//     `grep -F N data/log.csv`; on PostgreSQL also `norvak log --capcode N`
//     (log_bench measures it on a SQLite register, with the log's other
//     readers);
//   - `norvak --version` and the first frame with the SQLite register
//     present beside a folder without one (the form does not read it), in
//     turns, and whether the start left the register's files as they were.
// Prints the figures and judges none; exits 1 when something could not be
// measured. Where no PostgreSQL server is installed, its figures are left
// out and said so.
// Usage: register_bench [PROGRAMMINGS, default 1000000 | --quick] [--program PATH]
//   --quick: 2,000 programmings, a few pagers and one run of each, the
//   suite's smoke test
#include "bench/bench_parts.h"
#include "register/register.h"
#include "register/register_log.h"
#include "register/reservations.h"
#include "tests/e2e/terminal.h"
#include "tests/support/private_postgres.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The goal for one programming's register work: 1% of the write exchange's
// line floor.
const double GOAL_MS = 13;
// The group capcode every pager of the fleet shares.
const long long GROUP = 2097151;

// Pager i's individual capcode: 262,144 to a frame, frame after frame, so
// that a million are all different.
long long capcode_of(long i) {
    return 8LL * (i % 262144) + i / 262144;
}

std::string seven(long long capcode) {
    char text[16];
    std::snprintf(text, sizeof text, "%07lld", capcode);
    return text;
}

PAGER_INFO fleet_config() {
    PAGER_INFO config;
    std::memset(&config, 0, sizeof config);
    std::strcpy(config.baud_rate, "1200");
    std::strcpy(config.pocsag_logic, "NORMAL  ");
    for (int c = 0; c < 6; ++c)
        std::strcpy(config.capcode_info[c].capcode_on, c < 2 ? "\xFB" : " ");
    std::snprintf(config.capcode_info[1].capcode, sizeof config.capcode_info[1].capcode, "%s",
                  seven(GROUP).c_str());
    return config;
}

void set_capcode(PAGER_INFO &config, long long capcode) {
    std::snprintf(config.capcode_info[0].capcode, sizeof config.capcode_info[0].capcode, "%s",
                  seven(capcode).c_str());
}

// The old log of LINES programmings, one pager each with its own serial;
// false when it could not be written.
bool write_log(const fs::path &path, long lines) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::vector<std::string> header(LOG_HEADER, LOG_HEADER + LOG_COLUMNS);
    std::fputs(csv_line(header).c_str(), f);
    PAGER_INFO config = fleet_config();
    unsigned char image[128] = {};
    LOG_ENTRY entry{.operation = "program",
                    .record = "fleet",
                    .verified = VERIFY_PASSED,
                    .image = image,
                    .config = &config};
    char serial[16], time[32];
    entry.serial = serial;
    for (long i = 0; i < lines; ++i) {
        set_capcode(config, capcode_of(i));
        std::snprintf(serial, sizeof serial, "%07ld", i);
        std::snprintf(time, sizeof time, "2026-%02ld-%02ldT%02ld:%02ld:%02ld+01:00",
                      1 + i / 2400000 % 12, 1 + i / 86400 % 28, i / 3600 % 24, i / 60 % 60, i % 60);
        image[104] = (unsigned char)i;
        std::fputs(csv_line(log_fields(entry, time)).c_str(), f);
    }
    return std::fclose(f) == 0;
}

double percentile(std::vector<double> times, double part) {
    std::sort(times.begin(), times.end());
    if (times.empty() || times.front() < 0) return -1;
    return times[std::min(times.size() - 1, std::size_t(double(times.size()) * part))];
}

// The records as an operator has them after a first save.
void put_records(const fs::path &folder) {
    fs::create_directories(folder / "data");
    std::ofstream(folder / "setup.dat", std::ios::binary)
        << "begin setup\r\n\tsecurity_code=58316\r\n\tio_port=COM1\r\nend setup;\r\n";
    std::ofstream(folder / "data" / "default.dat", std::ios::binary)
        << "begin edit\r\n\tsecurity_code=58316\r\nend edit;\r\n";
}

// Rows of one table on their way to another database, a thousand to a
// statement.
struct TABLE_COPY {
    DATABASE *to;
    std::string table;
    std::vector<DB_VALUE> values;
    std::size_t columns = 0;
    DB_RESULT result;
};

bool flush(TABLE_COPY &c) {
    if (c.values.empty()) return true;
    std::string sql = "INSERT INTO " + c.table + " VALUES ";
    for (std::size_t v = 0; v < c.values.size(); ++v)
        sql += (v % c.columns ? ", $" : v ? "), ($" : "($") + std::to_string(v + 1);
    c.result = db_exec(c.to, sql + ")", c.values);
    c.values.clear();
    return c.result.status == DB_OK;
}

bool copy_row(void *caller, const DB_ROW &row) {
    TABLE_COPY &c = *static_cast<TABLE_COPY *>(caller);
    c.columns = row.size();
    c.values.insert(c.values.end(), row.begin(), row.end());
    return c.values.size() < 1000 * c.columns || flush(c);
}

// Every row of the register's tables from FROM into TO, in one
// transaction; empty, or why not.
std::string copy_register(DATABASE *from, DATABASE *to) {
    DB_RESULT r = db_begin(to);
    for (const char *table : {"entries", "entry_capcodes", "pagers", "holds", "csv_copies"}) {
        if (r.status != DB_OK) break;
        TABLE_COPY c{to, table, {}, 0, {}};
        r = db_each(from, std::string("SELECT * FROM ") + table, {}, copy_row, &c);
        if (r.status == DB_OK && (c.result.status != DB_OK || !flush(c))) r = c.result;
    }
    // The numbers the server gives next come after the rows copied.
    for (const char *table : {"entries", "pagers"})
        if (r.status == DB_OK)
            r = db_exec(to, std::string("SELECT setval(pg_get_serial_sequence('") + table +
                                "', 'id'), (SELECT max(id) FROM " + table + "))");
    if (r.status == DB_OK) r = db_commit(to);
    if (r.status != DB_OK) {
        db_rollback(to);
        return r.why;
    }
    // A server's statistics of tables that grew at once, as its own
    // autovacuum makes them soon after.
    r = db_exec(to, "ANALYZE");
    return r.status == DB_OK ? "" : r.why;
}

// What one kind of register measured.
struct FIGURES {
    std::string name;
    bool measured = false;
    std::string why;                           // not measured: why
    double import_s = -1;                      // the old log taken in, or the rows copied
    std::string counts;                        // its tables' rows
    std::vector<double> reserve, ended, total; // per programming, ms
    std::vector<double> next, empty_frame;     // free_capcodes, ms
    std::vector<double> who_here;              // who_holds in this process, ms
    std::vector<double> who, log;              // the program's runs, ms
};

std::string count_of(DATABASE *db, const char *table) {
    DB_RESULT r = db_exec(db, std::string("SELECT count(*) FROM ") + table);
    return r.status == DB_OK && !r.rows.empty() ? r.rows[0][0].text : "?";
}

// The register of folder, measured: its data/log.csv taken in at its first
// open, or with TARGET (NORVAK_REGISTER, a server) the rows of FILLED
// copied into it.
void measure(const fs::path &folder, const std::string &target, DATABASE *filled, long lines,
             int pagers, int runs, const std::string &program, FIGURES &f) {
    if (chdir(folder.c_str()) != 0) {
        f.why = "cannot enter " + folder.string();
        return;
    }
    if (target.empty())
        unsetenv("NORVAK_REGISTER");
    else
        setenv("NORVAK_REGISTER", target.c_str(), 1);
    setenv("NORVAK_BENCH", "bench1", 1);
    std::fprintf(stderr, "%s: taking in %ld programmings...\n", f.name.c_str(), lines);
    auto started = Clock::now();
    DATABASE *db = register_db(f.why);
    if (!db) return;
    if (filled && !(f.why = copy_register(filled, db)).empty()) return;
    f.import_s = ms_since(started) / 1000;
    f.counts = count_of(db, "entries") + " entries, " + count_of(db, "entry_capcodes") +
               " of their capcodes, " + count_of(db, "pagers") + " pagers, " +
               count_of(db, "holds") + " held capcodes";

    // Pager after pager, as a run goes on after the last pager programmed.
    PAGER_INFO config = fleet_config();
    unsigned char image[128] = {};
    long long last = capcode_of(lines - 1);
    for (int k = 0; k < pagers; ++k) {
        auto t0 = Clock::now();
        std::vector<long long> free;
        if (!free_capcodes(last, 1, free, f.why) || free.empty()) {
            if (f.why.empty()) f.why = "no free capcode after " + std::to_string(last);
            return;
        }
        auto t1 = Clock::now();
        last = free[0];
        set_capcode(config, last);
        std::string serial = std::to_string(9000000 + k);
        PAGER_REQUEST q;
        q.record = "fleet";
        q.pager = &config;
        q.individual[0] = true;
        q.serial = serial;
        RESERVATION r = reserve_capcodes(q);
        auto t2 = Clock::now();
        if (r.status != RESERVED) {
            f.why = "pager " + serial + " not reserved: " + r.why;
            return;
        }
        LOG_ENTRY entry{.operation = "program",
                        .record = "fleet",
                        .verified = VERIFY_PASSED,
                        .image = image,
                        .config = &config};
        entry.serial = serial.c_str();
        RECORDED recorded = programming_ended(r, PROGRAMMED, true, entry);
        auto t3 = Clock::now();
        if (recorded.log_error != 0 || !recorded.why.empty()) {
            f.why = "pager " + serial + "'s end not recorded: " + recorded.why +
                    append_problem(recorded.log_error);
            return;
        }
        auto ms = [](Clock::time_point a, Clock::time_point b) {
            return std::chrono::duration<double, std::milli>(b - a).count();
        };
        f.next.push_back(ms(t0, t1));
        f.reserve.push_back(ms(t1, t2));
        f.ended.push_back(ms(t2, t3));
        f.total.push_back(ms(t1, t3));
    }
    // Frame 5 is no pager's: its first ten capcodes are free.
    for (int k = 0; k < std::max(pagers / 10, 5); ++k) {
        std::vector<long long> free;
        auto t0 = Clock::now();
        if (!free_capcodes(5 + 8 * k, 10, free, f.why) || free.size() != 10) {
            if (f.why.empty()) f.why = "frame 5 has not ten free capcodes";
            return;
        }
        f.empty_frame.push_back(ms_since(t0));
    }

    // Who holds capcodes spread over the whole register.
    for (int k = 0; k < std::max(pagers, 50); ++k) {
        long long capcode = capcode_of(long((long long)k * lines / std::max(pagers, 50)));
        CAPCODE_HOLDER holder;
        auto t0 = Clock::now();
        if (!who_holds(capcode, holder, f.why) || !holder.held) {
            if (f.why.empty()) f.why = "capcode " + std::to_string(capcode) + " held by no one";
            return;
        }
        f.who_here.push_back(ms_since(t0));
    }
    register_close();

    std::vector<std::string> env{"NORVAK_BENCH=bench1"};
    if (!target.empty()) env.push_back("NORVAK_REGISTER=" + target);
    std::string n = std::to_string(capcode_of(lines / 2));
    for (int i = 0; i < runs; ++i) {
        f.who.push_back(run_ms({program, "who", n}, folder, env));
        if (!target.empty()) f.log.push_back(run_ms({program, "log", "--capcode", n}, folder, env));
    }
    f.measured = median(f.who) >= 0 && (target.empty() || median(f.log) >= 0);
    if (!f.measured) f.why = "norvak who or log --capcode " + n + " failed";
}

// The register's files in a folder as a start could change them.
std::string files_state(const fs::path &folder) {
    std::string state;
    for (const char *name : {"register.db", "register.db-wal"}) {
        struct stat st {};
        if (stat((folder / "data" / name).c_str(), &st) == 0)
            state += std::string(name) + " " + std::to_string(st.st_size) + " " +
                     std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) +
                     "; ";
    }
    return state;
}

} // namespace

int main(int argc, char **argv) {
    BENCH_OPTIONS options = bench_options(argc, argv, 1000000, NORVAK_PROGRAM);
    long lines = options.quick ? 2000 : options.count;
    int pagers = options.quick ? 5 : 200, runs = options.quick ? 1 : 9;
    std::string tmpl = (fs::temp_directory_path() / "norvak-register-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return 1;
    const fs::path dir = tmpl, sqlite = dir / "sqlite", postgres = dir / "postgres",
                   without = dir / "without";
    for (const fs::path &folder : {sqlite, postgres, without})
        put_records(folder);
    std::fprintf(stderr, "writing the old log of %ld programmings...\n", lines);
    if (!write_log(sqlite / "data" / "log.csv", lines)) return 1;
    std::string grep_n = seven(capcode_of(lines / 2)), grep_program = program_on_path("grep");
    std::vector<double> grep;
    for (int i = 0; i < runs; ++i)
        grep.push_back(run_ms({grep_program, "-F", grep_n, "data/log.csv"}, sqlite));

    FIGURES figures[2];
    figures[0].name = "SQLite file";
    figures[1].name = "PostgreSQL, Unix socket";
    measure(sqlite, "", nullptr, lines, pagers, runs, options.program, figures[0]);

    const PRIVATE_POSTGRES &server = private_postgres();
    std::string target, why;
    if (!server.installed) {
        figures[1].why = server.why;
    } else if (!server.running || !private_postgres_stop(why) ||
               !private_postgres_start(why, true) ||
               (target = private_postgres_database(why)).empty()) {
        figures[1].why = server.running ? why : server.why;
    } else {
        // The SQLite register as it was taken in, less the pagers measured
        // on it since, would do as well; its rows are copied as they are.
        std::string sqlite_file = (sqlite / "data" / "register.db").string();
        DATABASE *filled = db_open(sqlite_file, false, why);
        if (!filled)
            figures[1].why = why;
        else
            measure(postgres, target, filled, lines, pagers, runs, options.program, figures[1]);
        db_close(filled);
    }

    // The start with the SQLite register present and without one, in turns.
    std::string before = files_state(sqlite);
    std::vector<double> version[2];
    MENU_START frame[2];
    const fs::path folders[2] = {sqlite, without};
    for (int i = 0; i < runs; ++i)
        for (int w = 0; w < 2; ++w) {
            version[w].push_back(run_ms({options.program, "--version"}, folders[w]));
            start_menu({options.program}, folders[w], norvak_first_frame, {"Space"}, frame[w]);
        }
    bool untouched = files_state(sqlite) == before;

    std::printf("the register with %ld programmings, %s\n", lines, options.program.c_str());
    std::printf("one programming's register work, %d pagers one after another (ms):\n", pagers);
    std::printf("  %-26s %9s %9s %9s    goal\n", "", "reserve", "its end", "both");
    bool measured = true;
    for (const FIGURES &f : figures) {
        if (!f.measured) {
            std::printf("  %-26s not measured: %s\n", f.name.c_str(), f.why.c_str());
            measured = measured && &f != &figures[0] && !server.installed;
            continue;
        }
        std::printf("  %-26s %9.2f %9.2f %9.2f  %6.0f   median\n", f.name.c_str(),
                    median(f.reserve), median(f.ended), median(f.total), GOAL_MS);
        std::printf("  %-26s %9.2f %9.2f %9.2f           slowest tenth from\n", "",
                    percentile(f.reserve, 0.9), percentile(f.ended, 0.9), percentile(f.total, 0.9));
    }
    std::printf("the next free capcodes (who --free, in this process; ms, medians):\n");
    for (const FIGURES &f : figures)
        if (f.measured)
            std::printf("  %-26s after the last given %.3f   ten of a frame no pager has %.3f\n",
                        f.name.c_str(), median(f.next), median(f.empty_frame));
    std::printf("who holds capcode N, and its peer (ms, medians):\n");
    for (const FIGURES &f : figures) {
        if (!f.measured) continue;
        std::printf("  %-26s who_holds %.3f   norvak who N %.1f", f.name.c_str(),
                    median(f.who_here), median(f.who));
        if (!f.log.empty()) std::printf("   norvak log --capcode N %.1f", median(f.log));
        std::printf("\n");
    }
    std::printf("  %-26s %.1f  (data/log.csv, %.1f MB)\n", "grep -F N", median(grep),
                double(fs::file_size(sqlite / "data" / "log.csv")) / 1e6);
    std::printf("filled in one transaction (SQLite: the old log taken in; PostgreSQL: its rows):");
    for (const FIGURES &f : figures)
        if (f.measured) std::printf("  %s %.2f s", f.name.c_str(), f.import_s);
    std::printf("\n");
    for (const FIGURES &f : figures)
        if (f.measured) std::printf("  %s: %s\n", f.name.c_str(), f.counts.c_str());
    std::printf("the start, median of %d in turns:  with the register   without\n", runs);
    std::printf("  --version                        %8.1f ms   %8.1f ms\n", median(version[0]),
                median(version[1]));
    std::printf("  first frame                      %8.1f ms   %8.1f ms\n",
                median(frame[0].frame_ms), median(frame[1].frame_ms));
    std::printf("  resident at the menu             %8.0f kB   %8.0f kB\n", median(frame[0].rss_kb),
                median(frame[1].rss_kb));
    std::printf("  the register's files after the starts: %s\n",
                untouched ? "as they were" : "changed");
    if (chdir(dir.parent_path().c_str()) == 0) fs::remove_all(dir);
    return measured && median(grep) >= 0 && median(version[0]) >= 0 &&
                   median(frame[0].frame_ms) >= 0 && median(frame[1].frame_ms) >= 0
               ? 0
               : 1;
}
