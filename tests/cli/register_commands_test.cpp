// The commands that ask and change the register of the shop's pagers: who,
// return, replace, and labels printed from the register; on the built-in
// programmer, with the register in the fresh folder's data/register.db.
#include "base/host.h"
#include "cli_fixture.h"
#include "labels/label.h"
#include "log/csv.h"
#include "pager/edit.h"
#include "register/register.h"
#include "register/reservations.h"
#include "setup/setup.h"

#include <regex>

namespace {

bool has(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// How many times part is in text.
std::size_t times(const std::string &text, const std::string &part) {
    std::size_t count = 0;
    // Stepping on by one character rather than by the length of part counts overlapping finds too:
    // "aa" is found twice in "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Each test starts with one programmed pager in the register: serial 000019, record fleet, 1300016
// as its own capcode and 1300104 shared. The expected rows and free capcodes below all depend on
// these values.
class RegisterCommands : public Records {
  protected:
    // The register's id for pager 000019, as make_pager returns it; pager_by_id takes this and not
    // the serial number.
    long long pager19 = 0;

    void SetUp() override {
        Records::SetUp();
        setenv("NORVAK_BENCH", "bench1", 1);
        pager19 = make_pager("fleet", "000019", "1300016");
    }
    // A pager programmed from record: capcode 1 its own, capcode 2
    // (1300104) shared.
    long long make_pager(const char *record, const char *serial, const char *capcode) {
        PAGER_INFO config;
        // The settings are read from fleet whatever record is; that name goes only into the
        // request and the log entry, so a test can pass a name that has no record file.
        read_pager_record(config, "fleet");
        std::strcpy(config.capcode_info[0].capcode, capcode);
        std::strcpy(config.capcode_info[1].capcode, "1300104");
        // Only the first two places are marked as on; the other four get a blank, so whatever
        // capcodes fleet has there stay out of use.
        for (int i = 0; i < 6; ++i) {
            config.capcode_info[i].capcode_on[0] = i < 2 ? '\xFB' : ' ';
            config.capcode_info[i].capcode_on[1] = 0;
        }
        PAGER_REQUEST q;
        q.record = record;
        q.pager = &config;
        // Only capcode 1 is claimed as the pager's own. 1300104 is left unclaimed, which lets a
        // second pager made here carry it as well without the reservation failing.
        q.individual[0] = true;
        q.serial = serial;
        // The same two steps as a real programming, reserve and then report the outcome, but with
        // nothing sent to the programmer. The tests that expect pager().heard to be empty count on
        // that.
        RESERVATION r = reserve_capcodes(q);
        EXPECT_EQ(r.status, RESERVED) << r.why;
        LOG_ENTRY entry;
        entry.operation = "program";
        entry.record = record;
        entry.config = &config;
        entry.serial = serial;
        EXPECT_EQ(programming_ended(r, PROGRAMMED, false, entry).why, "");
        return r.pager;
    }
    // The register is closed before the base fixture takes down its own part, and the variable is
    // unset so that it does not reach later tests in the same process.
    void TearDown() override {
        register_close();
        unsetenv("NORVAK_BENCH");
        Records::TearDown();
    }
    // The CSV rows `who` printed, its header first.
    std::vector<std::vector<std::string>> rows() const { return csv_rows(out); }
};

TEST_F(RegisterCommands, WhoTellsTheHolderAPagerAndTheFreeCapcodes) {
    ASSERT_EQ(run({"who", "1300016"}), 0) << err;
    auto held = rows();
    // The header and one holder: an individual capcode has one pager at most.
    ASSERT_EQ(held.size(), 2u) << out;
    EXPECT_EQ(held[0][0], "Capcode");
    EXPECT_EQ(held[1][0], "1300016");
    EXPECT_EQ(held[1][1], "individual");
    EXPECT_EQ(held[1][2], "000019");
    EXPECT_EQ(held[1][4], "fleet");
    EXPECT_EQ(held[1][6], "programmed");

    // A shared capcode is free, told with the last pager that had it; one
    // that no pager had, with none.
    for (auto [capcode, had] : {std::pair{"1300104", "000019"}, std::pair{"1300024", ""}}) {
        ASSERT_EQ(run({"who", capcode}), 0) << err;
        ASSERT_EQ(rows().size(), 2u) << out;
        EXPECT_EQ(rows()[1][1], "free") << capcode;
        EXPECT_EQ(rows()[1][2], had) << capcode;
    }

    ASSERT_EQ(run({"who", "--serial", "000019"}), 0) << err;
    auto capcodes = rows();
    ASSERT_EQ(capcodes.size(), 3u) << out;
    EXPECT_EQ(capcodes[1][0] + " " + capcodes[1][1], "1300016 individual");
    EXPECT_EQ(capcodes[2][0] + " " + capcodes[2][1], "1300104 shared");

    // Free capcodes are told in steps of 8 from the one asked: 1300000, 1300008, then 1300016 is
    // passed over because 000019 holds it, so 1300024 is the third.
    ASSERT_EQ(run({"who", "--free", "1300000", "--count", "3"}), 0) << err;
    EXPECT_EQ(out, "Capcode\r\n1300000\r\n1300008\r\n1300024\r\n");
    // 2097144 is the last capcode there is; the next step, 2097152, is refused as a usage error in
    // WhoTakesOneQuestion. The list has to end here and not run past it.
    ASSERT_EQ(run({"who", "--free", "2097144"}), 0) << err;
    EXPECT_EQ(out, "Capcode\r\n2097144\r\n");

    EXPECT_EQ(run({"who", "--serial", "000020"}), EXIT_MISSING);
    EXPECT_TRUE(has(err, "no pager with serial number 000020 in the register")) << err;

    // On a terminal with --wide: the whole table under its titles.
    ASSERT_EQ(run_on_terminal({"who", "1300016", "--wide"}), 0) << err;
    // rfind with position 0 can match only at the start, so this checks that the output begins
    // with the titles.
    EXPECT_EQ(out.rfind("Capcode  Role        Serial  Pager  Record  Run  State", 0), 0u) << out;
}

// On a terminal the table fits 80 columns however long the record's name,
// its cell cut with '~', the day it was programmed in place of the time;
// --wide has every column whole, and --csv is the CSV a pipe gets.
TEST_F(RegisterCommands, WhoTableFitsEightyColumns) {
    const std::string longest(60, 'w');
    make_pager(longest.c_str(), "000300", "1300024");
    // A pager with a short record name and one with the longest, each asked by capcode and by
    // serial number, and 1300032, which no pager has had and whose row is mostly empty.
    const std::vector<std::vector<std::string>> ASKED = {
        {"who", "1300016"}, {"who", "--serial", "000019"},
        {"who", "1300024"}, {"who", "--serial", "000300"},
        {"who", "1300032"},
    };
    for (const std::vector<std::string> &args : ASKED) {
        SCOPED_TRACE(args.back());
        ASSERT_EQ(run_on_terminal(args), 0) << err;
        // Measures each line up to its CR LF, which is not counted in the 80.
        for (std::size_t at = 0, end; (end = out.find("\r\n", at)) != std::string::npos;
             at = end + 2)
            EXPECT_LE(end - at, 80u) << out;
        EXPECT_TRUE(std::regex_search(out, std::regex("^Capcode +Role +Serial +Record +State "
                                                      "+Programmed +Verified +Label\r\n")))
            << out;
        // A full time has a T between day and hour. The search covers the whole output, so a title
        // or state with a capital T would fail here too.
        EXPECT_FALSE(has(out, "T")) << "a day, not a time: " << out;
    }
    ASSERT_EQ(run_on_terminal({"who", "--serial", "000019"}), 0) << err;
    PAGER_ROW kept;
    std::string why;
    ASSERT_TRUE(pager_by_id(pager19, kept, why)) << why;
    // The day is the first ten characters of the stored time. It is taken from the register and
    // not from the clock, so it is the very day the table must show.
    const std::string day = kept.programmed.substr(0, 10);
    ASSERT_EQ(day.size(), 10u) << kept.programmed;
    // The twelve spaces are an empty Verified cell: a gap of 2, the 8 of the title's width, and a
    // gap of 2 before the Label column's "no".
    EXPECT_TRUE(has(out, "\r\n1300016  individual  000019  fleet   programmed  " + day +
                             "            no\r\n"))
        << out;
    EXPECT_TRUE(has(out, "\r\n1300104  shared      000019  fleet   programmed  ")) << out;
    ASSERT_EQ(run_on_terminal({"who", "1300024"}), 0) << err;
    EXPECT_TRUE(has(out, "  000300  ww")) << out;
    EXPECT_TRUE(has(out, "w~  programmed  ")) << out;
    EXPECT_FALSE(has(out, longest)) << out;
    ASSERT_EQ(run_on_terminal({"who", "1300032"}), 0) << err;
    // The row ends straight after "free": empty cells at the end leave no trailing blanks.
    EXPECT_TRUE(has(out, "\r\n1300032  free\r\n")) << out;

    ASSERT_EQ(run_on_terminal({"who", "1300024", "--wide"}), 0) << err;
    EXPECT_TRUE(has(out, "  " + longest + "  ")) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("^Capcode +Role +Serial +Pager +Record +Run "
                                                  "+State +Since +Programmed +Verified +Label "
                                                  "+Bench\r\n")))
        << out;
    ASSERT_EQ(run_on_terminal({"who", "1300024", "--csv"}), 0) << err;
    const std::string on_terminal = out;
    ASSERT_EQ(run({"who", "1300024"}), 0) << err;
    // Each line feed gains a CR even where the CSV already has one, so the "\r\n" of a piped row
    // is expected as "\r\r\n" on the terminal.
    std::string crlf;
    for (char c : out)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(on_terminal, crlf) << "the same CSV, its line feeds made CR LF by the terminal";
    // out is still that of the piped run, so this counts the CSV's columns: twelve, as many as the
    // titles of --wide.
    EXPECT_EQ(rows()[0].size(), 12u) << out;
}

TEST_F(RegisterCommands, WhoTakesOneQuestion) {
    // No question, two at once, a capcode one step past the last, text that is no number, and
    // --count without --free. The return, replace and label cases are refused in the same way.
    const std::vector<std::vector<std::string>> CASES = {
        {"who"},
        {"who", "1300016", "--serial", "000019"},
        {"who", "--serial", "000019", "--free", "8"},
        {"who", "2097152"},
        {"who", "12x"},
        {"who", "1300016", "--count", "3"},
        {"return"},
        {"return", "1234567"},
        {"replace", "12a"},
        {"label", "--serial", "000019", "--capcode", "1300016"},
    };
    for (const auto &args : CASES) {
        SCOPED_TRACE(args.size() > 1 ? args[1] : args[0]);
        EXPECT_EQ(run(args), EXIT_USAGE) << err;
    }
}

TEST_F(RegisterCommands, ReturnFreesThePagersOwnCapcodes) {
    ASSERT_EQ(run({"return", "000019"}), 0) << err;
    // Only 1300016 is named: the shared 1300104 was never held by this pager, so there is nothing
    // to free.
    EXPECT_TRUE(has(err, "pager 000019 returned; free again: 1300016")) << err;
    ASSERT_EQ(run({"who", "1300016"}), 0) << err;
    EXPECT_EQ(rows()[1][1], "free");
    EXPECT_EQ(rows()[1][2], "000019"); // the last that had it
    EXPECT_EQ(rows()[1][6], "returned");
    // A returned pager stays in the register's history but can't be returned twice; it gets the
    // same status as a serial number never seen.
    EXPECT_EQ(run({"return", "000019"}), EXIT_MISSING);
    EXPECT_EQ(run({"return", "000020"}), EXIT_MISSING);
    EXPECT_TRUE(pager().heard.empty());
}

// The spare gets the record's settings and the pager's capcodes, not the
// record's; the register moves them to it.
TEST_F(RegisterCommands, ReplaceProgramsTheSpareWithThePagersCapcodes) {
    ASSERT_EQ(run({"replace", "000019", "--serial", "000020"}), 0) << err;
    // Reads the programmer's pager back into a new record, so the checks below see what the spare
    // really holds and not what the command says it sent.
    ASSERT_EQ(run({"read", "spare"}), 0) << err;
    std::string spare = get("data/spare.dat");
    EXPECT_TRUE(has(spare, "capcode[0]=[1300016][\xFB]")) << spare;
    EXPECT_TRUE(has(spare, "capcode[1]=[1300104][\xFB]")) << spare;

    ASSERT_EQ(run({"who", "1300016"}), 0) << err;
    EXPECT_EQ(rows()[1][2], "000020");
    // The old pager keeps its row and its capcodes' history; only its state changes.
    ASSERT_EQ(run({"who", "--serial", "000019"}), 0) << err;
    EXPECT_EQ(rows()[1][6], "replaced");
    auto log = csv_rows(get("data/log.csv"));
    ASSERT_FALSE(log.empty());
    bool replaced = false;
    for (const auto &line : log)
        replaced |= line.size() > LOG_SERIAL && line[LOG_OPERATION] == "replace" &&
                    line[LOG_RESULT] == "0" && line[LOG_SERIAL] == "000020";
    EXPECT_TRUE(replaced) << get("data/log.csv");

    // A pager replaced is no longer one to stand in for.
    pager().heard.clear();
    // heard was emptied just above because the first replace and the read had filled it. The
    // refusal must come from the register alone, before any exchange with the programmer.
    EXPECT_EQ(run({"replace", "000019"}), EXIT_MISSING);
    EXPECT_TRUE(pager().heard.empty());
}

// A label from the register carries the capcodes the pager was given, never
// the record's.
TEST_F(RegisterCommands, LabelOfAPagerHasItsCapcodesFromTheRegister) {
    put("setup.dat", dos("begin setup\n\tsecurity_code=12345\n\tprint_labels=NO\n\tprinter[0]="
                         "STANDARD LPT1 1200\nend setup;\n"));
    PAGER_INFO record;
    PRINTER_INFO setup;
    read_printer_record(setup);
    read_pager_record(record, "fleet");
    // The expected label is built in this order: the record's settings first, then pager_capcodes
    // puts the register's capcodes over them. The other way round, the assignment would bring back
    // the record's.
    PAGER_INFO expected = record_as_programmed(record, setup);
    PAGER_ROW p;
    std::string why;
    ASSERT_TRUE(pager_by_serial("000019", p, why)) << why;
    pager_capcodes(p, expected);
    LABEL_INFO label{"fleet", &expected, "000019", host_time_text("%Y-%m-%d")};
    std::string bytes = label_bytes(label, "STANDARD");
    // Makes sure the expected bytes themselves carry the pager's capcode, or the comparisons below
    // could pass on a wrong label.
    ASSERT_TRUE(has(bytes, "1300016")) << bytes;

    const std::vector<std::vector<std::string>> ASKED = {
        {"label", "--serial", "000019", "--out", "x.lbl"},
        {"label", "fleet", "--serial", "000019", "--out", "x.lbl"},
        {"label", "--capcode", "1300016", "--out", "x.lbl"},
    };
    for (const auto &args : ASKED) {
        SCOPED_TRACE(args[1]);
        // Without this, a label left by the round before could pass for this one's.
        std::filesystem::remove("x.lbl");
        ASSERT_EQ(run(args), 0) << err;
        EXPECT_EQ(get("x.lbl"), bytes);
        EXPECT_FALSE(has(get("x.lbl"), "1234567"));
    }
    // Refused because pager 000019 was programmed from fleet, not from the record named. The next
    // two find no pager: 1300104 is shared and so has no holder, and 000007 was never registered.
    EXPECT_EQ(run({"label", "other", "--serial", "000019", "--out", "x.lbl"}), EXIT_REFUSED);
    EXPECT_EQ(run({"label", "--capcode", "1300104", "--out", "x.lbl"}), EXIT_MISSING) << err;
    EXPECT_EQ(run({"label", "--serial", "000007", "--out", "x.lbl"}), EXIT_MISSING) << err;
}

// A register that cannot be read is told with its file named once, before
// any line of the answer: a text file in its place, and the register with
// its pages after the first damaged.
TEST_F(RegisterCommands, ARegisterThatCannotBeReadIsNamedOnce) {
    // Closing brings all changes into the main file, so the bytes copied below are the whole
    // register.
    register_close();
    ASSERT_FALSE(std::filesystem::exists("data/register.db-wal")) << "all of it in the file";
    std::string made = get("data/register.db");
    // An SQLite file has its page size in bytes 16 and 17, high byte first: 0x10 and 0x00 give
    // 4096. The casts keep a byte above 0x7F from turning negative.
    std::size_t page = (std::size_t(std::uint8_t(made[16])) << 8) | std::uint8_t(made[17]);
    // With a single page there would be nothing after it to damage.
    ASSERT_GT(made.size(), page);
    // The second file keeps its first page and its full length, so it still looks like a database
    // when opened and the damage shows only when later pages are read.
    const std::string FILES[] = {
        "capcode;pager\n1300016;000019\n",
        made.substr(0, page) + std::string(made.size() - page, '\xEE'),
    };
    const std::vector<std::vector<std::string>> COMMANDS = {
        {"who", "1300016"}, {"who", "--serial", "000019"}, {"who", "--free", "1300016"},
        {"pagers"},         {"pagers", "fleet"},           {"log"},
    };
    for (const std::string &file : FILES) {
        put("data/register.db", file);
        for (const std::vector<std::string> &args : COMMANDS) {
            SCOPED_TRACE(args.back());
            EXPECT_EQ(run(args), EXIT_CANNOT_READ) << err;
            EXPECT_EQ(out, "");
            EXPECT_EQ(times(err, "data/register.db"), 1u) << err;
            // Makes the next command open the file afresh, so each one meets the damage itself and
            // not a register left open by the command before.
            register_close();
        }
    }
}

} // namespace
