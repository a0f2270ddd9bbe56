// Nothing overwritten unseen on the command line: program keeps what the
// pager held before it programs, and leaves another operator's pager alone
// unless told; a read keeps the record it saves over; a record name in
// another letter case names the record that is there.
#include "cli_fixture.h"
#include "link/vem_io.h"
#include "log/programming_log.h"
#include "term/conio.h"
#include "tests/support/default_record.h"

#include <signal.h>

#include <memory>
#include <regex>

namespace {

bool has(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// The bytes the programmer hears in a read: what a programming sends comes
// after them.
const std::size_t READ_HEARD = 19;

class Kept : public Records {
  protected:
    // The last line of the programming log, cut into its fields.
    static std::vector<std::string> last_logged() {
        std::vector<std::vector<std::string>> rows = csv_rows(get("data/log.csv"));
        return rows.empty() ? std::vector<std::string>{} : rows.back();
    }
    static std::size_t log_lines() { return csv_rows(get("data/log.csv")).size(); }
    // The kept copy that a message names, as a path: data/reads/....img.
    static std::string copy_named(const std::string &told) {
        std::smatch m;
        if (!std::regex_search(told, m, std::regex("data/reads/[-_0-9]+\\.img"))) return "";
        return m[0];
    }
    // The record files below data/reads (the kept versions before), by name.
    static std::vector<std::string> kept_records() {
        std::vector<std::string> names;
        for (const std::string &name : kept_reads())
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dat") == 0)
                names.push_back(name);
        return names;
    }
    // The pager's security code as the image holds it.
    std::string pager_code() {
        char code[sizeof(PAGER_INFO::security_code)];
        data_to_security_code(code, pager().memory);
        return code;
    }
};

// Programming another configuration of the operator's own keeps the pager's
// contents first and says where; programming what the pager holds keeps
// them too, silently. Each is one programming line in the log.
TEST_F(Kept, ProgramKeepsWhatThePagerHeldAndSaysWhereWhenItWasAnother) {
    put("data/next.dat", std::regex_replace(record, std::regex("\\[1234567\\]"), "[1234599]"));
    const std::string before = memory();
    std::size_t lines = log_lines();
    ASSERT_EQ(run({"program", "next"}), 0) << err;
    std::string copy = copy_named(err);
    ASSERT_NE(copy, "") << err;
    EXPECT_EQ(err, "norvak: the pager held another configuration, kept in " + copy +
                       "\nnorvak: programmed data/next.dat into the pager\n");
    EXPECT_EQ(get(copy), before);
    EXPECT_NE(memory(), before);
    EXPECT_EQ(log_lines(), lines + 1);
    EXPECT_EQ(last_logged()[LOG_OPERATION], "program");

    std::size_t copies = kept_reads().size();
    const std::string next = memory();
    ASSERT_EQ(run({"program", "next"}), 0) << err;
    EXPECT_EQ(err, "norvak: programmed data/next.dat into the pager\n");
    EXPECT_EQ(kept_reads().size(), copies + 1);
    EXPECT_EQ(get(kept_reads().back()), next);
}

// A pager that holds another operator's code is not programmed over: status
// 7, only the read's bytes sent, its contents kept and the read logged.
// --overwrite programs it, and tells what it kept.
TEST_F(Kept, AnotherOperatorsPagerIsProgrammedOnlyWithOverwrite) {
    setup_with_code("58316");
    put("data/mine.dat", with_line(record, "security_code", "security_code=58316"));
    ASSERT_EQ(run({"encode", "mine"}), 0) << err;
    put("mine.img", out);
    const std::string before = memory();
    struct CASE {
        std::vector<std::string> args;
        const char *logged_record;
    };
    const CASE CASES[] = {
        {{"program", "mine"}, "mine"},
        {{"program", "mine", "--verify"}, "mine"},
        {{"program", "--image", "mine.img"}, ""},
    };
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.args.back());
        pager().heard.clear();
        EXPECT_EQ(run(c.args), EXIT_FOREIGN_PAGER);
        std::string copy = copy_named(err);
        ASSERT_NE(copy, "") << err;
        EXPECT_EQ(err, "norvak: the pager holds another operator's configuration (its security "
                       "code is not the setup's); it is kept in " +
                           copy + " and nothing was programmed: --overwrite programs over it\n");
        EXPECT_EQ(get(copy), before);
        EXPECT_EQ(memory(), before);
        EXPECT_EQ(pager().heard.size(), READ_HEARD);
        EXPECT_EQ(last_logged()[LOG_OPERATION], "read");
        EXPECT_EQ(last_logged()[LOG_RECORD], c.logged_record);
        EXPECT_EQ(last_logged()[LOG_CAPCODE_1], "1234567"); // what the pager held
    }

    ASSERT_EQ(run({"program", "mine", "--overwrite", "--verify"}), 0) << err;
    std::string copy = copy_named(err);
    EXPECT_EQ(err, "norvak: the pager held another operator's configuration, kept in " + copy +
                       "; it is programmed over, as --overwrite asks\n"
                       "norvak: programmed data/mine.dat into the pager and verified it\n");
    EXPECT_EQ(get(copy), before);
    EXPECT_EQ(pager_code(), "58316");
    // Now the operator's own: programmed again without being told.
    EXPECT_EQ(run({"program", "mine"}), 0) << err;
}

// No pager read, nothing programmed: the read's result is the status, the
// message says why nothing was programmed, and the log has the programming
// that failed. A copy that cannot be kept stops the programming too.
TEST_F(Kept, APagerNotReadOrNotKeptIsNotProgrammed) {
    setenv("NORVAK_COM2", "/nonexistent/ttyQ", 1);
    std::size_t copies = kept_reads().size();
    EXPECT_EQ(run({"program", "fleet", "--port", "2", "--verify"}), VEM_PORT_NOT_RESPONDING);
    unsetenv("NORVAK_COM2");
    EXPECT_EQ(err, "norvak: Port Not Responding: COM2 (/nonexistent/ttyQ): no such device\n"
                   "norvak: the pager was not read, so nothing was programmed\n");
    EXPECT_EQ(kept_reads().size(), copies);
    std::vector<std::string> line = last_logged();
    EXPECT_EQ(line[LOG_OPERATION], "program");
    EXPECT_EQ(line[LOG_RESULT], "1");
    EXPECT_EQ(line[LOG_VERIFIED], "no");

    std::filesystem::remove_all("data/reads");
    put("data/reads", "a file where the folder should be");
    pager().memory[24] = 'X'; // a programming would put it back
    EXPECT_EQ(run({"program", "fleet"}), EXIT_NOT_SAVED);
    EXPECT_EQ(err, "norvak: the pager's contents could not be kept in data/reads (Not a "
                   "directory), so it was not programmed\n");
    EXPECT_EQ(pager().memory[24], 'X');
    EXPECT_EQ(pager().heard.size(), READ_HEARD);
    EXPECT_EQ(last_logged()[LOG_OPERATION], "read");
}

// Ctrl-C as the read's line closes: the read stands and is kept, and the
// programming that was to follow sends nothing.
TEST_F(Kept, CtrlCAfterTheReadProgramsNothing) {
    auto armed = std::make_shared<bool>(true);
    int breaks = pager().breaks;
    add_serve_hook([this, armed, breaks] {
        if (*armed && pager().breaks > breaks) {
            *armed = false;
            raise(SIGINT);
        }
    });
    std::size_t copies = kept_reads().size();
    EXPECT_EQ(run({"program", "fleet"}), VEM_USER_ABORTED);
    EXPECT_TRUE(std::regex_match(err, std::regex("norvak: User Aborted: the pager was read \\(kept "
                                                 "in data/reads/[-_0-9]+\\.img\\), nothing was "
                                                 "programmed\n")))
        << err;
    EXPECT_EQ(pager().heard.size(), READ_HEARD);
    EXPECT_EQ(kept_reads().size(), copies + 1);
    *armed = false;
    while (kbhit())
        getch();
}

// A read that changes a record keeps the record as it was beside the read's
// copy, under the read's name, where the next saves do not reach it (the
// backup holds one version only); a read that changes nothing keeps no second
// copy of it.
TEST_F(Kept, ReadOverARecordKeepsTheVersionBefore) {
    const std::regex TOLD("norvak: read the pager into data/fleet\\.dat \\(kept "
                          "(data/reads/[-_0-9]+)\\.img; the record before in \\1\\.dat\\)\n");
    pager().memory[24] = 'X';
    ASSERT_EQ(run({"read", "fleet"}), 0) << err;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(err, m, TOLD)) << err;
    std::string first = m[1].str() + ".dat";
    EXPECT_EQ(get(first), record);
    const std::string with_x = get("data/fleet.dat");
    EXPECT_NE(with_x, record);

    ASSERT_EQ(run({"read", "fleet"}), 0) << err;
    EXPECT_TRUE(std::regex_match(
        err, std::regex("norvak: read the pager into data/fleet\\.dat \\(kept data/reads/"
                        "[-_0-9]+\\.img\\)\n")))
        << err;
    EXPECT_EQ(kept_records().size(), 1u);

    pager().memory[24] = 'Y';
    ASSERT_EQ(run({"read", "fleet"}), 0) << err;
    ASSERT_TRUE(std::regex_match(err, m, TOLD)) << err;
    EXPECT_EQ(get(m[1].str() + ".dat"), with_x);
    EXPECT_EQ(get(first), record); // the first version, which no backup holds now
    EXPECT_EQ(get("data/fleet.old"), with_x);
    EXPECT_EQ(kept_records().size(), 2u);

    // A record in a folder.
    put("data/sub/unit.dat", record);
    ASSERT_EQ(run({"read", "sub\\unit"}), 0) << err;
    EXPECT_TRUE(std::regex_search(err, m, std::regex("before in (data/reads/[-_0-9]+\\.dat)")))
        << err;
    EXPECT_EQ(get(m[1].str()), record);
}

// A record name in another letter case than the record file names that
// file: the messages show it as it is on disk, the read saves it with its
// backup beside it under its own name, and the log names the record so.
TEST_F(Kept, ANameInAnotherLetterCaseIsTheRecordThatIsThere) {
    struct CASE {
        const char *there; // the record file before the commands
        const char *given;
        const char *folder, *listing; // its folder after the read
        const char *logged;           // the record's name in the log
    };
    const CASE CASES[] = {
        {"data/ret1.dat", "RET1", "data", "fleet.dat reads ret1.dat ret1.old", "ret1"},
        {"data/UP.DAT", "up", "data", "UP.DAT UP.old fleet.dat reads", "UP"},
        {"data/Sub/x.dat", "sub\\X", "data/Sub", "x.dat x.old", "Sub\\x"},
        {"data/Sub/x.dat", "data/SUB/X.DAT", "data/Sub", "x.dat x.old", "Sub\\x"},
    };
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.given);
        std::filesystem::remove_all("data/Sub");
        std::filesystem::remove("data/ret1.old");
        std::filesystem::remove("data/UP.old");
        const std::string old = with_line(record, "frequency", "frequency=151.1234");
        put(c.there, old);
        const std::string shown = c.there;
        pager().memory[24] = 'X'; // the read changes the record

        ASSERT_EQ(run({"read", c.given}), 0) << err;
        EXPECT_EQ(err.rfind("norvak: read the pager into " + shown + " (kept ", 0), 0u) << err;
        EXPECT_EQ(listing(c.folder), c.listing);
        EXPECT_EQ(get(shown.substr(0, shown.size() - 4) + ".old"), old);
        EXPECT_TRUE(has(get(shown), "\tfrequency=151.1234\r\n"));
        EXPECT_EQ(last_logged()[LOG_RECORD], c.logged);

        ASSERT_EQ(run({"show", c.given}), 0) << err;
        EXPECT_EQ(out.rfind("Record           " + shown + "\n", 0), 0u) << out;
        ASSERT_EQ(run({"program", c.given}), 0) << err;
        EXPECT_TRUE(has(err, "norvak: programmed " + shown + " into the pager\n")) << err;
        EXPECT_EQ(last_logged()[LOG_RECORD], c.logged);
        std::filesystem::remove(c.there);
    }
}

} // namespace
