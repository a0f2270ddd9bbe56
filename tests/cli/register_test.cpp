// No individual capcode given to two pagers from the command line: program,
// program --image and every pager of a run reserve the pager's own capcodes
// in the register (data/register.db in the test's folder) before any byte of
// the programming goes out, and a register that cannot be used refuses the
// exchange instead of letting it go unrecorded.
#include "cli_fixture.h"
#include "db/database.h"
#include "image/convert.h"
#include "link/vem_io.h"
#include "log/programming_log.h"
#include "register/register.h"
#include "tests/support/run_texts.h"

#include <functional>
#include <regex>

namespace {

bool has(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// The bytes the programmer hears in a read: what a programming sends comes
// after them.
const std::size_t READ_HEARD = 19;

class Register : public Records {
  protected:
    void SetUp() override {
        unsetenv("NORVAK_REGISTER");
        Records::SetUp();
    }
    void TearDown() override {
        register_close();
        unsetenv("NORVAK_REGISTER");
        Records::TearDown();
    }

    // The rows a query of data/register.db gives, each value as text ("-"
    // for NULL).
    static std::vector<std::vector<std::string>> query(const std::string &sql) {
        std::string why;
        DATABASE *db = db_open("data/register.db", false, why);
        EXPECT_NE(db, nullptr) << why;
        if (!db) return {};
        DB_RESULT result = db_exec(db, sql);
        db_close(db);
        EXPECT_EQ(result.status, DB_OK) << result.why;
        std::vector<std::vector<std::string>> rows;
        for (const DB_ROW &row : result.rows) {
            rows.emplace_back();
            for (const DB_VALUE &value : row)
                rows.back().push_back(value.null ? "-" : value.text);
        }
        return rows;
    }
    // Who holds each individual capcode: "capcode pager".
    static std::vector<std::string> holds() {
        std::vector<std::string> lines;
        for (const auto &row : query("SELECT capcode, pager FROM holds ORDER BY capcode"))
            lines.push_back(row[0] + " " + row[1]);
        return lines;
    }

    // Record NAME: the fleet's with capcode 1 made CAPCODE.
    void other_record(const std::string &name, const std::string &capcode) {
        put("data/" + name + ".dat",
            std::regex_replace(record, std::regex("\\[1234567\\]"), "[" + capcode + "]"));
    }
    // Another pager of the operator's own in the programmer, holding record
    // NAME, which has capcode 1 CAPCODE.
    void another_pager(const std::string &capcode) {
        other_record("other", capcode);
        ASSERT_EQ(run({"encode", "other"}), 0) << err;
        ASSERT_EQ(out.size(), 128u);
        std::memcpy(pager().memory, out.data(), 128);
        pager().heard.clear();
    }
    long capcode_1() {
        PAGER_INFO p;
        std::memset(&p, 0, sizeof p);
        data_to_pager_info(pager().memory, p);
        return std::atol(p.capcode_info[0].capcode);
    }
    int run_with(const std::vector<std::string> &args, ANSWERS &answers) {
        FILE *in = answers.stream();
        int status = run(args, nullptr, in);
        std::fclose(in);
        return status;
    }
};

// The refusal of a capcode another pager holds, as the operator reads it.
const std::regex HELD_1234567("norvak: capcode 1234567 is pager [^ ]+'s( \\(no serial number\\))?, "
                              "programmed "
                              "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2} from fleet; "
                              "nothing was programmed\n");

// Record fleet into one pager, then into another: the second is refused with
// who has the capcode, left as it was, and nothing but the read that could
// have shown it to be the same pager reaches it. The operator's word
// (--same-pager), or the pager's own contents holding the capcode, make it
// the same pager: programmed, and the register still has one pager for it.
TEST_F(Register, AnIndividualCapcodeGoesToOnePagerOnly) {
    ASSERT_EQ(run({"program", "fleet"}), 0) << err;
    EXPECT_EQ(holds(), (std::vector<std::string>{"1234567 1"}));

    another_pager("1234599");
    const std::string before = memory();
    EXPECT_EQ(run({"program", "fleet", "--verify"}), EXIT_CAPCODE_HELD);
    EXPECT_TRUE(std::regex_search(err, HELD_1234567)) << err;
    EXPECT_EQ(memory(), before);
    EXPECT_EQ(pager().heard.size(), READ_HEARD) << "more than the read was sent";
    EXPECT_EQ(holds(), (std::vector<std::string>{"1234567 1"}));

    ASSERT_EQ(run({"program", "fleet", "--same-pager"}), 0) << err;
    EXPECT_EQ(capcode_1(), 1234567);
    ASSERT_EQ(run({"program", "fleet", "--verify"}), 0) << err; // its contents hold it
    EXPECT_EQ(holds(), (std::vector<std::string>{"1234567 1"}));
    EXPECT_EQ(query("SELECT count(*) FROM pagers")[0][0], "1");
    EXPECT_EQ(query("SELECT state, verified FROM pagers")[0],
              (std::vector<std::string>{"programmed", "1"}));

    // A kept image of the fleet's pager holds its capcode 1 as well.
    ASSERT_EQ(run({"encode", "fleet"}), 0) << err;
    put("fleet.img", out);
    another_pager("1234599");
    EXPECT_EQ(run({"program", "--image", "fleet.img"}), EXIT_CAPCODE_HELD);
    EXPECT_TRUE(has(err, "capcode 1234567 is pager ")) << err;
    EXPECT_EQ(capcode_1(), 1234599);
    EXPECT_EQ(pager().heard.size(), READ_HEARD);
}

// A pager's serial number names it: the same serial is the same pager,
// whatever it holds; another serial is another pager, refused before even
// the read, as nothing the pager holds could make it the first one.
TEST_F(Register, ASerialNumberNamesThePager) {
    ASSERT_EQ(run({"program", "fleet", "--serial", "000001"}), 0) << err;
    another_pager("1234599");
    const std::string before = memory();
    EXPECT_EQ(run({"program", "fleet", "--serial", "000002"}), EXIT_CAPCODE_HELD);
    EXPECT_TRUE(has(err, "capcode 1234567 is pager 000001's, programmed ")) << err;
    EXPECT_TRUE(has(err, "; nothing was programmed\n")) << err;
    EXPECT_TRUE(pager().heard.empty());
    EXPECT_EQ(memory(), before);
    // The operator's word stands for a serial number only where there is none.
    EXPECT_EQ(run({"program", "fleet", "--same-pager"}), EXIT_CAPCODE_HELD);
    EXPECT_TRUE(has(err, "; nothing was programmed: pager 000001 is named by its serial number "
                         "(--serial 000001), not by --same-pager\n"))
        << err;
    EXPECT_TRUE(pager().heard.empty());

    ASSERT_EQ(run({"program", "fleet", "--serial", "000001"}), 0) << err;
    EXPECT_EQ(capcode_1(), 1234567);
    EXPECT_EQ(query("SELECT serial, state FROM pagers"),
              (std::vector<std::vector<std::string>>{{"000001", "programmed"}}));
    EXPECT_EQ(holds(), (std::vector<std::string>{"1234567 1"}));
}

// Capcodes that are not a pager's own (the fleet's 2 and 3 here, and every
// capcode of a record whose pagers all share theirs) are given to any
// number of pagers.
TEST_F(Register, SharedCapcodesAreNeverRefused) {
    ASSERT_EQ(run({"program", "fleet"}), 0) << err;
    other_record("second", "1234599"); // capcodes 2 and 3 as the fleet's
    another_pager("1234607");
    ASSERT_EQ(run({"program", "second"}), 0) << err;
    EXPECT_EQ(holds(), (std::vector<std::string>{"1234567 1", "1234599 2"}));

    other_record("shared", "1234615");
    ASSERT_EQ(run({"roles", "shared", "--individual", "none"}), 0) << err;
    for (const char *held : {"1234623", "1234631"}) {
        another_pager(held);
        ASSERT_EQ(run({"program", "shared"}), 0) << err;
        EXPECT_EQ(capcode_1(), 1234615);
    }
    EXPECT_EQ(holds().size(), 2u);
}

// A register that cannot be opened or is no register of this program is
// told with its path and refuses every programming before a byte goes to
// the programmer; it is never written over.
TEST_F(Register, ARegisterThatCannotBeUsedRefusesBeforeAnythingIsSent) {
    struct CASE {
        const char *what;
        std::function<void()> make;
        const char *named;
    };
    const CASE CASES[] = {
        {"a text file", [] { put("data/register.db", "capcode;pager\n1234567;1\n"); },
         "data/register.db"},
        {"another program's database",
         [] {
             std::string why;
             DATABASE *db = db_open("data/register.db", true, why);
             ASSERT_NE(db, nullptr) << why;
             ASSERT_EQ(db_exec(db, "CREATE TABLE stock(item TEXT)").status, DB_OK);
             db_close(db);
         },
         "data/register.db"},
        {"a folder", [] { std::filesystem::create_directories("data/register.db"); },
         "data/register.db"},
        {"a file that is not there, in a folder that is not",
         [] { setenv("NORVAK_REGISTER", "no/such/folder/register.db", 1); },
         "no/such/folder/register.db"},
    };
    const std::string before = memory();
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.what);
        register_close();
        std::filesystem::remove_all("data/register.db");
        unsetenv("NORVAK_REGISTER");
        c.make();
        std::string file = std::filesystem::is_regular_file("data/register.db")
                               ? get("data/register.db")
                               : std::string();
        for (const std::vector<std::string> &args : {std::vector<std::string>{"program", "fleet"},
                                                     {"program", "fleet", "--same-pager"},
                                                     {"run", "fleet", "--count", "2"}}) {
            SCOPED_TRACE(args.back());
            pager().heard.clear();
            ANSWERS answers{{"", ""}, nullptr};
            EXPECT_EQ(run_with(args, answers), EXIT_CANNOT_READ) << err;
            EXPECT_TRUE(has(err, c.named)) << err;
            EXPECT_TRUE(pager().heard.empty());
            EXPECT_EQ(memory(), before);
            std::filesystem::remove("data/fleet.run");
        }
        if (!file.empty()) {
            EXPECT_EQ(get("data/register.db"), file);
        }
    }
}

// A run of three, its run file then removed and the run begun again: the
// places whose capcodes the register gives to the first three pagers are
// passed over, each logged with why and counted as skipped, and the first
// pager of the new run gets the fourth place's capcode. The serial numbers
// the run gives name its pagers in the register.
TEST_F(Register, ARunBegunAgainGivesNoCapcodeTheRegisterHolds) {
    ANSWERS first{{"", "", ""}, nullptr};
    ASSERT_EQ(run_with({"run", "fleet", "--count", "3", "--serial", "000100"}, first), 0)
        << err << out;
    ASSERT_TRUE(std::filesystem::remove("data/fleet.run"));

    ANSWERS again{{"", ""}, nullptr};
    EXPECT_EQ(run_with({"run", "fleet", "--count", "5"}, again), VEM_USER_ABORTED) << err;
    EXPECT_FALSE(has(err, "capcode 1234567:")) << "offered again:\n" << err;
    EXPECT_TRUE(has(err, "pager 4 of 5, capcode 1234591: Enter programs it")) << err;
    EXPECT_TRUE(has(out, "pager 1 of 5, capcode 1234567: capcode 1234567 is pager 000100's, "
                         "programmed "))
        << out;
    EXPECT_TRUE(has(out, " from fleet: passed over\n")) << out;
    EXPECT_TRUE(has(out, "2 of 5 pagers programmed, 0 failed, 3 skipped\n")) << out;
    EXPECT_EQ(capcode_1(), 1234599);

    std::vector<std::string> passed;
    for (const auto &row : csv_rows(get("data/log.csv")))
        if (row.size() > LOG_RESULT_TEXT && has(row[LOG_RESULT_TEXT], "passed over"))
            passed.push_back(row[LOG_CAPCODE_1] + " " + row[LOG_RESULT]);
    EXPECT_EQ(passed, (std::vector<std::string>{"1234567 ", "1234575 ", "1234583 "}));
    EXPECT_EQ(query("SELECT serial, capcode_1, state FROM pagers ORDER BY id"),
              (std::vector<std::vector<std::string>>{{"000100", "1234567", "programmed"},
                                                     {"000101", "1234575", "programmed"},
                                                     {"000102", "1234583", "programmed"},
                                                     {"-", "1234591", "programmed"},
                                                     {"-", "1234599", "programmed"}}));
}

// A run stopped by a fault inside a pager's programming: that pager may hold
// its capcode, which the register keeps for it, so a resume passes it by;
// a resume that gives it again (--reuse-unknown) gives it to that same
// register pager, never to a second one.
TEST_F(Register, APagerOfUnknownOutcomeKeepsItsCapcodeUnlessGivenAgain) {
    struct CASE {
        std::vector<std::string> resume;
        const char *asked;               // the resume's first question
        std::vector<std::string> pagers; // "capcode_1 state" of each, after it
    };
    const CASE CASES[] = {
        {{"run", "fleet", "--resume"},
         "pager 2 of 3, capcode 1234647: Enter",
         {"1234567 unknown", "1234647 programmed"}},
        {{"run", "fleet", "--resume", "--reuse-unknown"},
         "pager 1 of 3, capcode 1234567: Enter",
         {"1234567 programmed"}},
    };
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.resume.back());
        std::remove("data/fleet.run");
        remove_log();
        programmer_sample(pager().memory);
        pager().faults.stop_after = 40; // inside the first write block
        ANSWERS first{{""}, nullptr};
        EXPECT_EQ(run_with({"run", "fleet", "--count", "3", "--step", "80"}, first),
                  VEM_PORT_NOT_RESPONDING)
            << err;
        pager().faults = {};
        EXPECT_EQ(query("SELECT state FROM pagers")[0][0], "unknown");

        ANSWERS resume{{"", "q"}, nullptr};
        run_with(c.resume, resume);
        EXPECT_TRUE(has(err, c.asked)) << err;
        std::vector<std::string> pagers;
        for (const auto &row : query("SELECT capcode_1, state FROM pagers ORDER BY id"))
            pagers.push_back(row[0] + " " + row[1]);
        EXPECT_EQ(pagers, c.pagers);
    }
}

// A register another program keeps locked (past the bounded wait) in the
// middle of a run: the pager whose capcodes could not be reserved is not
// programmed, the run stops and says so, and a resume gives that place to
// the next pager.
TEST_F(Register, ARegisterLockedDuringARunStopsIt) {
    DATABASE *locker = nullptr;
    ANSWERS answers{{"", "", ""}, [&](std::size_t n) {
                        if (n != 1) return;
                        std::string why;
                        locker = db_open("data/register.db", false, why);
                        ASSERT_NE(locker, nullptr) << why;
                        ASSERT_EQ(db_begin(locker).status, DB_OK);
                    }};
    EXPECT_EQ(run_with({"run", "fleet", "--count", "3"}, answers), EXIT_NOT_SAVED) << err;
    ASSERT_NE(locker, nullptr);
    db_rollback(locker);
    db_close(locker);
    EXPECT_EQ(capcode_1(), 1234567) << "pager 2 was programmed";
    EXPECT_TRUE(has(err, "data/register.db")) << err;
    EXPECT_TRUE(has(err, "pager 2 was not programmed")) << err;
    EXPECT_FALSE(has(err, "pager 3 of 3")) << err;

    ANSWERS resume{{"", ""}, nullptr};
    EXPECT_EQ(run_with({"run", "fleet", "--resume"}, resume), 0) << err;
    EXPECT_TRUE(has(err, "pager 2 of 3, capcode 1234575: Enter")) << err;
    EXPECT_EQ(holds(), (std::vector<std::string>{"1234567 1", "1234575 2", "1234583 3"}));
}

} // namespace
