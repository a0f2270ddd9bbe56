// The lists a shop reads: the delivery list of the register's pagers, the
// programming log's table and the records in data/, each as CSV to a pipe
// and as a table that fits 80 columns on a terminal; and the records a
// mistyped name may have meant.
#include "base/host.h"
#include "cli_fixture.h"
#include "log/csv.h"
#include "pager/edit.h"
#include "register/register.h"
#include "register/reservations.h"
#include "tests/support/private_postgres.h"
#include "tests/support/run_texts.h"

#include <sys/stat.h>

#include <regex>

namespace {

bool has(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// The lines a terminal got, without their line ends.
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Every line of a table within 80 columns; the widest, for a message.
std::size_t widest(const std::string &table) {
    std::size_t most = 0;
    for (const std::string &line : lines_of(table))
        most = std::max(most, line.size());
    return most;
}

// One pager of the register, as a programming leaves it.
struct PAGER_MADE {
    const char *record, *serial;
    std::vector<const char *> capcodes; // capcode 1, 2 ...
    int individual;                     // the first this many are its own
    long long run_place;                // -1: none
    LOG_VERIFY verified;
    bool label;
    const char *programmed; // when, as the log's times are
};

class Lists : public Records {
  protected:
    void SetUp() override {
        Records::SetUp();
        setenv("NORVAK_BENCH", "bench1", 1);
    }
    void TearDown() override {
        register_close();
        unsetenv("NORVAK_BENCH");
        Records::TearDown();
    }

    long long make(const PAGER_MADE &m) {
        PAGER_INFO config;
        read_pager_record(config, "fleet");
        for (int i = 0; i < 6; ++i) {
            bool used = i < int(m.capcodes.size());
            if (used) std::strcpy(config.capcode_info[i].capcode, m.capcodes[std::size_t(i)]);
            config.capcode_info[i].capcode_on[0] = used ? '\xFB' : ' ';
            config.capcode_info[i].capcode_on[1] = 0;
        }
        PAGER_REQUEST q;
        q.record = m.record;
        q.pager = &config;
        for (int i = 0; i < m.individual; ++i)
            q.individual[i] = true;
        q.serial = m.serial;
        if (m.run_place >= 0) {
            q.run = m.record;
            q.run_place = m.run_place;
        }
        RESERVATION r = reserve_capcodes(q);
        EXPECT_EQ(r.status, RESERVED) << r.why;
        LOG_ENTRY entry;
        entry.operation = m.run_place >= 0 ? "run" : "program";
        entry.record = m.record;
        entry.config = &config;
        entry.serial = m.serial;
        entry.verified = m.verified;
        EXPECT_EQ(programming_ended(r, PROGRAMMED, m.verified == VERIFY_PASSED, entry).why, "");
        if (m.label) {
            EXPECT_EQ(label_printed(r.pager), "");
        }
        std::string why;
        DATABASE *db = register_db(why);
        EXPECT_EQ(db_exec(db, "UPDATE pagers SET programmed = $1 WHERE id = $2",
                          {db_text(m.programmed), db_number(r.pager)})
                      .status,
                  DB_OK);
        return r.pager;
    }

    // The shop's pagers: a run of fleet's, one of fleet's without a serial,
    // and those of ward, a record no longer in data/.
    void make_pagers() {
        const PAGER_MADE PAGERS[] = {
            {"fleet",
             "000019",
             {"1300016", "1300104"},
             1,
             0,
             VERIFY_PASSED,
             true,
             "2027-01-01T09:00:00+01:00"},
            {"fleet",
             "000020",
             {"1300024", "1300104"},
             1,
             1,
             VERIFY_FAILED,
             false,
             "2027-01-02T10:00:00+01:00"},
            {"fleet",
             "",
             {"1300032", "1300104"},
             1,
             -1,
             VERIFY_NOT_ASKED,
             false,
             "2027-01-03T08:00:00+01:00"},
            {"ward",
             "21",
             {"1400000", "1400008", "1400016"},
             2,
             -1,
             VERIFY_PASSED,
             true,
             "2027-01-02T23:59:00+01:00"},
            {"ward",
             "000120",
             {"1400024"},
             1,
             -1,
             VERIFY_PASSED,
             true,
             "2027-01-04T12:00:00+01:00"},
        };
        for (const PAGER_MADE &m : PAGERS)
            make(m);
    }

    // The shop's pagers and one of a record whose name is 40 letters long,
    // with all six capcodes its own: that record's name.
    std::string make_pagers_and_a_long_one() {
        make_pagers();
        std::string longest(40, 'w');
        put("data/" + longest + ".dat", get("data/fleet.dat"));
        make({longest.c_str(),
              "000300",
              {"1500000", "1500008", "1500016", "1500024", "1500032", "1500040"},
              6,
              -1,
              VERIFY_PASSED,
              false,
              "2027-01-05T12:00:00+01:00"});
        return longest;
    }

    // Each condition of the delivery list narrows it, a run's pagers come
    // in the order of their places, serials compare as numbers whatever
    // their leading zeros, and a date is a whole day.
    void expect_choices() {
        struct CASE {
            std::vector<std::string> args;
            const char *serials;
        };
        const CASE CASES[] = {
            {{"pagers"}, "000019 000020 - 21 000120"},
            {{"pagers", "fleet"}, "000019 000020 -"},
            {{"pagers", "data/FLEET.dat"}, "000019 000020 -"},
            {{"pagers", "ward"}, "21 000120"},
            {{"pagers", "--run", "fleet"}, "000019 000020"},
            {{"pagers", "--serial", "19-21"}, "000019 000020 21"},
            {{"pagers", "--serial", "000020"}, "000020"},
            {{"pagers", "--serial", "120"}, "000120"},
            {{"pagers", "--serial", "22-119"}, ""},
            {{"pagers", "--since", "2027-01-02"}, "000020 - 21 000120"},
            {{"pagers", "--until", "2027-01-02"}, "000019 000020 21"},
            {{"pagers", "--since", "2027-01-02T11:00", "--until", "2027-01-03"}, "- 21"},
            {{"pagers", "fleet", "--since", "2027-01-02", "--serial", "0-999999"}, "000020"},
        };
        for (const CASE &c : CASES) {
            SCOPED_TRACE(c.args.back());
            ASSERT_EQ(run(c.args), 0) << err;
            EXPECT_EQ(serials(), c.serials) << out;
        }
    }

    // The serials of the CSV rows printed, "-" for a pager without one.
    std::string serials() const {
        std::vector<std::vector<std::string>> rows = csv_rows(out);
        std::string list;
        for (std::size_t r = 1; r < rows.size(); ++r)
            list += (list.empty() ? "" : " ") + (rows[r][0].empty() ? "-" : rows[r][0]);
        return list;
    }
};

// The delivery list as CSV, its pagers chosen, each row whole.
TEST_F(Lists, PagersChoosesTheRegistersPagers) {
    make_pagers();
    expect_choices();

    // A row tells each capcode in its place with its role, and the pager.
    ASSERT_EQ(run({"pagers", "--serial", "21"}), 0) << err;
    std::vector<std::vector<std::string>> rows = csv_rows(out);
    ASSERT_EQ(rows.size(), 2u) << out;
    std::map<std::string, std::string> row;
    for (std::size_t f = 0; f < rows[0].size(); ++f)
        row[rows[0][f]] = f < rows[1].size() ? rows[1][f] : "(missing)";
    EXPECT_EQ(rows[0].size(), rows[1].size());
    const std::pair<const char *, const char *> FIELDS[] = {
        {"serial_number", "21"},
        {"record", "ward"},
        {"run_place", ""},
        {"capcode_1", "1400000"},
        {"role_1", "individual"},
        {"capcode_2", "1400008"},
        {"role_2", "individual"},
        {"capcode_3", "1400016"},
        {"role_3", "shared"},
        {"name_3", ""},
        {"capcode_4", ""},
        {"role_4", ""},
        {"frame", "0"},
        {"baud_rate", "2400"},
        {"programmed", "2027-01-02T23:59:00+01:00"},
        {"verified", "yes"},
        {"label", "yes"},
        {"state", "programmed"},
        {"bench", "bench1"},
    };
    for (auto [name, value] : FIELDS)
        EXPECT_EQ(row[name], value) << name;
    ASSERT_EQ(run({"pagers", "--run", "fleet"}), 0) << err;
    rows = csv_rows(out);
    ASSERT_EQ(rows.size(), 3u) << out;
    EXPECT_EQ(rows[1][2] + " " + rows[2][2], "1 2");
    std::size_t verified = std::find(rows[0].begin(), rows[0].end(), "verified") - rows[0].begin();
    ASSERT_LT(verified, rows[2].size());
    EXPECT_EQ(rows[2][verified], "no") << "as the verify found";
}

// Each capcode carries the name its record gives it ("All staff"): in its
// place in the CSV, after the capcode in the table.
TEST_F(Lists, PagersCarryTheCapcodesNames) {
    make_pagers();
    ASSERT_EQ(run({"name", "fleet", "--capcode", "2", "All staff, \"B\" wing"}), 0) << err;
    ASSERT_EQ(run({"name", "fleet", "--capcode", "1", "Personal"}), 0) << err;
    ASSERT_EQ(run({"pagers", "--serial", "19-21"}), 0) << err;
    std::vector<std::vector<std::string>> rows = csv_rows(out);
    ASSERT_EQ(rows.size(), 4u) << out;
    auto field = [&](std::size_t r, const char *name) {
        std::size_t f = std::find(rows[0].begin(), rows[0].end(), name) - rows[0].begin();
        return f < rows[r].size() ? rows[r][f] : "(missing)";
    };
    for (std::size_t r : {1u, 2u}) {
        EXPECT_EQ(field(r, "name_1"), "Personal");
        EXPECT_EQ(field(r, "name_2"), "All staff, \"B\" wing");
        EXPECT_EQ(field(r, "name_3"), "");
    }
    EXPECT_EQ(field(3, "record"), "ward");
    EXPECT_EQ(field(3, "name_1"), "") << "ward's names are its own";

    ASSERT_EQ(run_on_terminal({"pagers", "fleet"}), 0) << err;
    EXPECT_LE(widest(out), 80u) << out;
    EXPECT_TRUE(has(out, "\n000019  1300016 (Personal)  2027-01-01 ")) << out;
    ASSERT_EQ(run_on_terminal({"pagers", "fleet", "--wide"}), 0) << err;
    EXPECT_TRUE(has(out, "  1300104 (All staff, \"B\" wing)  ")) << out;
}

// A customer's list names whom each pager goes to: the run keeps it in the
// register, the delivery list's CSV has it in its own column and the table
// after the pager's own capcode, cut to fit 80 columns.
TEST_F(Lists, PagersCarryTheirHolders) {
    const std::string longest(40, 'h');
    put("list.csv", "capcode,holder,serial\n"
                    "1300007,\"Smith, Dr.\",000011\n"
                    "1300015,,000012\n"
                    "1300023," +
                        longest + ",000013\n");
    char answers[] = "\n\n\n";
    FILE *in = fmemopen(answers, std::strlen(answers), "r");
    ASSERT_EQ(run({"run", "fleet", "--capcodes", "list.csv"}, nullptr, in), 0) << err;
    std::fclose(in);
    ASSERT_EQ(run({"pagers", "fleet"}), 0) << err;
    std::vector<std::vector<std::string>> rows = csv_rows(out);
    ASSERT_EQ(rows.size(), 4u) << out;
    std::size_t holder = std::find(rows[0].begin(), rows[0].end(), "holder") - rows[0].begin();
    ASSERT_LT(holder, rows[0].size()) << out;
    const char *const HOLDERS[] = {"Smith, Dr.", "", longest.c_str()};
    for (std::size_t r = 1; r <= 3; ++r) {
        ASSERT_EQ(rows[r].size(), rows[0].size()) << out;
        EXPECT_EQ(rows[r][holder], HOLDERS[r - 1]) << out;
    }
    EXPECT_TRUE(has(out, ",\"Smith, Dr.\",")) << out;

    ASSERT_EQ(run_on_terminal({"pagers", "fleet"}), 0) << err;
    EXPECT_LE(widest(out), 80u) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("\n000011 +1300007 Smith, Dr\\. +\\d{4}-")))
        << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("\n000012 +1300015 +\\d{4}-"))) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("\n000013 +1300023 h+~ +\\d{4}-"))) << out;
    ASSERT_EQ(run_on_terminal({"pagers", "fleet", "--wide"}), 0) << err;
    EXPECT_TRUE(has(out, "1300023 " + longest + "  ")) << out;
}

// The same choices of a register that several benches share on a
// PostgreSQL server.
class ListsOnPostgres : public Lists {
  protected:
    void SetUp() override {
        Lists::SetUp();
        const PRIVATE_POSTGRES &server = private_postgres();
        if (!server.installed) GTEST_SKIP() << server.why;
        ASSERT_TRUE(server.running) << server.why;
        std::string why, target = private_postgres_database(why);
        ASSERT_NE(target, "") << why;
        register_close();
        setenv("NORVAK_REGISTER", target.c_str(), 1);
    }
    void TearDown() override {
        Lists::TearDown();
        unsetenv("NORVAK_REGISTER");
    }
};

TEST_F(ListsOnPostgres, PagersChoosesTheRegistersPagers) {
    make_pagers();
    ASSERT_EQ(register_target().rfind("host=", 0), 0u) << "the server's, not a file";
    expect_choices();
}

// A run's pagers, as the run programmed them, are its delivery list; a
// pager returned stays on it, as returned.
TEST_F(Lists, ARunsPagersAreItsDeliveryList) {
    std::string before = host_iso_time();
    char answers[] = "\n\n\n";
    FILE *in = fmemopen(answers, std::strlen(answers), "r");
    ASSERT_EQ(
        run({"run", "fleet", "--count", "3", "--step", "64", "--serial", "000100", "--verify"},
            nullptr, in),
        0)
        << err;
    std::fclose(in);
    std::string after = host_iso_time();
    ASSERT_EQ(run({"return", "000101"}), 0) << err;
    ASSERT_EQ(run({"pagers", "--run", "fleet"}), 0) << err;
    std::vector<std::vector<std::string>> rows = csv_rows(out);
    ASSERT_EQ(rows.size(), 4u) << out;
    auto field = [&](std::size_t r, const char *name) {
        std::size_t f = std::find(rows[0].begin(), rows[0].end(), name) - rows[0].begin();
        return f < rows[r].size() ? rows[r][f] : "(missing)";
    };
    const char *CAPCODES[] = {"1234567", "1234631", "1234695"};
    for (std::size_t r = 1; r <= 3; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(field(r, "serial_number"), "00010" + std::to_string(r - 1));
        EXPECT_EQ(field(r, "run_place"), std::to_string(r));
        EXPECT_EQ(field(r, "capcode_1"), CAPCODES[r - 1]);
        EXPECT_EQ(field(r, "role_1"), "individual");
        EXPECT_EQ(field(r, "capcode_2"), "1234575");
        EXPECT_EQ(field(r, "role_2"), "shared");
        EXPECT_EQ(field(r, "verified"), "yes");
        EXPECT_EQ(field(r, "label"), "no");
        EXPECT_EQ(field(r, "state"), r == 2 ? "returned" : "programmed");
        EXPECT_LE(before, field(r, "programmed"));
        EXPECT_LE(field(r, "programmed"), after);
    }
    ASSERT_EQ(run({"pagers", "--serial", "100-101"}), 0) << err;
    EXPECT_EQ(serials(), "000100 000101");
}

// Refused before the register is asked.
TEST_F(Lists, PagersTakesOneRecordAndARangeInOrder) {
    const std::vector<std::vector<std::string>> CASES = {
        {"pagers", "fleet", "--run", "fleet"}, {"pagers", "--serial", "21-19"},
        {"pagers", "--serial", "1-1234567"},   {"pagers", "--serial", "a-b"},
        {"pagers", "--until", "tomorrow"},     {"pagers", "--count", "3"},
        {"who", "--serial", "19-21"},          {"label", "--serial", "19-21"},
    };
    for (const auto &args : CASES) {
        SCOPED_TRACE(args.back());
        EXPECT_EQ(run(args), EXIT_USAGE) << err;
    }
    run({"who", "--serial", "19-21"});
    EXPECT_TRUE(has(err, "--serial takes one serial number in who, not a range")) << err;
}

// On a terminal: a table under its titles whose every line fits 80 columns,
// however long the record's name and however many capcodes, a cut cell
// ending in '~'; --wide has every column, --csv the CSV.
TEST_F(Lists, PagersTableFitsEightyColumns) {
    const std::string longest = make_pagers_and_a_long_one();
    for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
             {"pagers"}, {"pagers", "fleet"}, {"pagers", longest}}) {
        SCOPED_TRACE(args.back());
        ASSERT_EQ(run_on_terminal(args), 0) << err;
        EXPECT_LE(widest(out), 80u) << out;
        EXPECT_TRUE(std::regex_search(out, std::regex("^Serial +(Record +)?Individual +Programmed "
                                                      "+Verified +Label +State\r\n")))
            << out;
    }
    ASSERT_EQ(run_on_terminal({"pagers"}), 0) << err;
    EXPECT_TRUE(std::regex_search(
        out, std::regex("\n000019 +fleet +1300016 +2027-01-01 +yes +yes +programmed\r\n")))
        << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("\n21 +ward +1400000 \\+1 +2027-01-02 "))) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("\n000300 +w+~ +1500000 \\+5 "))) << out;
    // One record's list names it in the command, not on every row.
    ASSERT_EQ(run_on_terminal({"pagers", "fleet"}), 0) << err;
    EXPECT_FALSE(has(out, "Record")) << out;
    EXPECT_TRUE(has(out, "\n000020  1300024     2027-01-02  no        no     programmed\r\n"))
        << out;

    ASSERT_EQ(run_on_terminal({"pagers", "--wide"}), 0) << err;
    EXPECT_TRUE(std::regex_search(out, std::regex("^Serial +Pager +Record +Run +Individual +Shared "
                                                  "+Frame +Baud +Programmed +Verified +Label "
                                                  "+State +Replaced by +Bench +Changed\r\n")))
        << out;
    EXPECT_TRUE(has(out, longest)) << out;
    EXPECT_TRUE(has(out, "1500000 1500008 1500016 1500024 1500032 1500040")) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("\n000019 +1 +fleet +1 +1300016 +1300104 +0 "
                                                  "+2400 +2027-01-01T09:00:00\\+01:00 +yes")))
        << out;

    ASSERT_EQ(run_on_terminal({"pagers", "--csv", "fleet"}), 0) << err;
    EXPECT_EQ(out.rfind("serial_number,record,run_place,capcode_1,", 0), 0u) << out;
    EXPECT_EQ(lines_of(out).size(), 4u) << out;
}

// A record that is neither in data/ nor in the register is told with the
// ones it may have meant; one that is only in the register still has its
// pagers listed.
TEST_F(Lists, PagersOfARecordThatIsNotThere) {
    make_pagers();
    EXPECT_EQ(run({"pagers", "flet"}), EXIT_MISSING);
    EXPECT_EQ(err, "norvak: no record data/flet.dat; did you mean fleet?\n");
    EXPECT_EQ(run({"pagers", "--run", "fleeet"}), EXIT_MISSING);
    EXPECT_EQ(err, "norvak: no record data/fleeet.dat; did you mean fleet?\n");
    ASSERT_EQ(run({"pagers", "ward"}), 0) << err;
    EXPECT_EQ(serials(), "21 000120");
}

// norvak log on a terminal: the columns read first in 80 columns, the time
// to the minute, the capcodes folded (the one asked for first) and long
// cells cut; --wide is the whole table; the CSV is the log's.
TEST_F(Lists, LogTableFitsEightyColumns) {
    const std::string longest = make_pagers_and_a_long_one();
    pager().faults.silent = true;
    ASSERT_EQ(run({"program", longest}), 1) << err;
    pager().faults = {};
    ASSERT_EQ(run_on_terminal({"log"}), 0) << err;
    EXPECT_LE(widest(out), 80u) << out;
    std::vector<std::string> lines = lines_of(out);
    ASSERT_GE(lines.size(), 8u) << out;
    EXPECT_TRUE(
        std::regex_match(lines[0], std::regex("Time +Operation +Record +Result +Capcodes +Serial")))
        << lines[0];
    EXPECT_TRUE(
        std::regex_search(out, std::regex(" program +w+~ +Port Not Res\\w*~ +1234567 \\+3\r\n")))
        << out;
    // Without the long name, nothing is cut.
    ASSERT_EQ(run_on_terminal({"log", "--record", "fleet"}), 0) << err;
    EXPECT_TRUE(
        std::regex_search(out, std::regex("\n\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d  run +fleet "
                                          "+Success, verified +1300016 \\+1 +000019\r\n")))
        << out;
    EXPECT_TRUE(has(out, "fleet   Success, not verified  1300024 +1  000020\r\n")) << out;
    ASSERT_EQ(run_on_terminal({"log", "--capcode", "1500024"}), 0) << err;
    EXPECT_TRUE(has(out, "1500024 +5")) << out;

    ASSERT_EQ(run_on_terminal({"log", "--wide"}), 0) << err;
    EXPECT_TRUE(std::regex_search(out, std::regex("^Time +Operation +Record +Result +Verified "
                                                  "+Capcodes +Frame +Baud +Logic +Serial\r\n")))
        << out;
    EXPECT_TRUE(has(out, longest + "  ")) << out;
    EXPECT_TRUE(has(out, "1500000 1500008 1500016 1500024 1500032 1500040")) << out;

    ASSERT_EQ(run_on_terminal({"log", "--csv"}), 0) << err;
    std::string on_terminal = out;
    ASSERT_EQ(run({"log"}), 0) << err;
    EXPECT_EQ(on_terminal.size(), out.size() + std::count(out.begin(), out.end(), '\n'))
        << "the same CSV, its line feeds made CR LF by the terminal";
    std::vector<std::vector<std::string>> rows = csv_rows(out);
    ASSERT_GE(rows.size(), 8u);
    EXPECT_EQ(rows[0].size(), std::size_t(LOG_COLUMNS));
}

// norvak list: each record below data/ (not the kept reads) with capcode 1,
// its frame, the baud rate, where its run stands and when it was saved; a
// pattern in any letter case narrows it.
TEST_F(Lists, ListTellsTheRecordsAndTheirRuns) {
    mkdir("data/sub", 0755);
    put("data/Hospital.dat", get("data/fleet.dat"));
    put("data/sub/ward.dat", get("data/fleet.dat"));
    put("data/empty.dat", "nothing a record holds\r\n");
    mkdir("data/reads", 0755);
    put("data/reads/fleat.dat", get("data/fleet.dat"));
    put("data/fleet.run",
        run_file(
            {{"count=5", "count=40"}, {"next=2", "next=12"}, {"programmed=2", "programmed=12"}}));
    put("data/Hospital.run", run_file({{"next=2", "next=5"}, {"programmed=2", "programmed=5"}}));
    put("data/sub/ward.run", run_file("end run;", ""));
    put("data/empty.run",
        run_file({{"count=5", "count=0"}, {"next=2", "next=7"}, {"programmed=2", "programmed=7"}}));
    ASSERT_EQ(run({"list"}), 0) << err;
    std::vector<std::vector<std::string>> rows = csv_rows(out);
    ASSERT_EQ(rows.size(), 5u) << out;
    EXPECT_EQ(rows[0], (std::vector<std::string>{"name", "capcode_1", "frame", "baud_rate", "run",
                                                 "saved"}));
    const std::vector<std::string> EXPECTED[] = {
        {"empty", "", "", "", "next 8"},
        {"fleet", "1234567", "7", "2400", "next 13 of 40"},
        {"Hospital", "1234567", "7", "2400", "finished 5"},
        {"sub/ward", "1234567", "7", "2400", "damaged"},
    };
    for (std::size_t r = 0; r < std::size(EXPECTED); ++r) {
        ASSERT_EQ(rows[r + 1].size(), 6u) << out;
        EXPECT_EQ(std::vector<std::string>(rows[r + 1].begin(), rows[r + 1].begin() + 5),
                  EXPECTED[r]);
        EXPECT_TRUE(std::regex_match(
            rows[r + 1][5],
            std::regex("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[-+]\\d\\d:\\d\\d")))
            << rows[r + 1][5];
    }

    struct CASE {
        const char *pattern;
        const char *names;
    };
    const CASE CASES[] = {
        {"hosp*", "Hospital"},
        {"H?SPITAL", "Hospital"},
        {"*e*", "empty fleet"},
        {"sub/*", "sub/ward"},
        {"sub\\*", "sub/ward"},
        {"[ef]*", "empty fleet"},
        {"[!ef]*", "Hospital sub/ward"},
        {"f", ""},
        {"*", "empty fleet Hospital sub/ward"},
    };
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.pattern);
        ASSERT_EQ(run({"list", c.pattern}), 0) << err;
        std::string names;
        rows = csv_rows(out);
        for (std::size_t r = 1; r < rows.size(); ++r)
            names += (names.empty() ? "" : " ") + rows[r][0];
        EXPECT_EQ(names, c.names);
    }

    put("data/" + std::string(40, 'n') + ".dat", get("data/fleet.dat"));
    ASSERT_EQ(run_on_terminal({"list"}), 0) << err;
    EXPECT_LE(widest(out), 80u) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("^Name +Capcode 1 +Frame +Baud +Run +Saved\r\n")))
        << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("\nfleet +1234567 +7 +2400 +next 13 of 40 +"
                                                  "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d\r\n")))
        << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("\nn+~ "))) << out;
    ASSERT_EQ(run_on_terminal({"list", "--wide"}), 0) << err;
    EXPECT_TRUE(has(out, std::string(40, 'n') + "  ")) << out;
}

// A record name that is not there names the records a typing slip away,
// by the rule that names a mistyped command: the nearest ones.
TEST_F(Lists, AMissingRecordNamesTheNearestOnes) {
    mkdir("data/sub", 0755);
    put("data/hospital.dat", get("data/fleet.dat"));
    put("data/hospice.dat", get("data/fleet.dat"));
    put("data/Hostel.dat", get("data/fleet.dat"));
    put("data/sub/ward.dat", get("data/fleet.dat"));
    put("data/reads/fleat.dat", get("data/fleet.dat"));
    put("data/reads/flet.dat", get("data/fleet.dat"));
    struct CASE {
        std::vector<std::string> args;
        const char *told;
    };
    const CASE CASES[] = {
        {{"show", "hospitl"}, "no record data/hospitl.dat; did you mean hospital?"},
        {{"show", "HOSPITL"}, "no record data/HOSPITL.dat; did you mean hospital?"},
        {{"program", "hospic"}, "no record data/hospic.dat; did you mean hospice?"},
        {{"show", "hospit"}, "no record data/hospit.dat; did you mean hospice or hospital?"},
        {{"show", "hostal"}, "no record data/hostal.dat; did you mean Hostel?"},
        {{"show", "sub/wart"}, "no record data/sub/wart.dat; did you mean sub/ward?"},
        {{"run", "flet"}, "no record data/flet.dat; did you mean fleet?"},
        {{"show", "nobody"}, "no record data/nobody.dat"},
    };
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.args.back());
        EXPECT_EQ(run(c.args), EXIT_MISSING);
        EXPECT_EQ(err, std::string("norvak: ") + c.told + "\n");
    }
    // The same rule as an unknown command's.
    EXPECT_EQ(run({"lsit"}), EXIT_USAGE);
    EXPECT_TRUE(has(err, "unknown command lsit (did you mean 'list'?)")) << err;
}

} // namespace
