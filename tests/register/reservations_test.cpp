// The shop's pagers in a real register file in a fresh folder: the
// reservation of their individual capcodes, what each programming's end does
// to them, replace and return, and the register's answers; and two benches
// reserving from one range at once.
#include "register/register.h"
#include "register/reservations.h"
#include "tests/support/private_postgres.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// A configuration with the capcodes given in places 1, 2, ... in use.
PAGER_INFO config_with(const std::vector<long> &capcodes) {
    PAGER_INFO p;
    std::memset(&p, 0, sizeof p);
    for (int i = 0; i < 6; ++i) {
        CAPCODE_INFO &c = p.capcode_info[i];
        bool used = i < int(capcodes.size());
        std::snprintf(c.capcode, sizeof c.capcode, "%07ld", used ? capcodes[i] : 8L);
        c.capcode_on[0] = used ? '\xFB' : ' ';
    }
    std::strcpy(p.baud_rate, "1200");
    return p;
}

class Reservations : public ::testing::Test, protected WORK_FOLDER {
  public:
    void SetUp() override {
        enter();
        unsetenv("NORVAK_REGISTER");
        setenv("NORVAK_BENCH", "bench1", 1);
    }
    void TearDown() override {
        register_close();
        unsetenv("NORVAK_BENCH");
        leave();
    }

    // A request of record hospital for config, capcode 1 the pager's own.
    static PAGER_REQUEST request(const PAGER_INFO &config, const std::string &serial) {
        PAGER_REQUEST q;
        q.record = "hospital";
        q.pager = &config;
        q.individual[0] = true;
        q.serial = serial;
        return q;
    }
    // Reserves and ends the programming as end says; the reservation.
    static RESERVATION program(const PAGER_REQUEST &q, PROGRAMMING_END end = PROGRAMMED) {
        RESERVATION r = reserve_capcodes(q);
        if (r.status == RESERVED) {
            LOG_ENTRY entry;
            entry.operation = "program";
            entry.record = "hospital";
            entry.config = q.pager;
            entry.serial = q.serial.c_str();
            RECORDED recorded = programming_ended(r, end, false, entry);
            EXPECT_EQ(recorded.why, "");
            EXPECT_EQ(recorded.log_error, 0);
        }
        return r;
    }
    static CAPCODE_HOLDER holder(long capcode) {
        CAPCODE_HOLDER h;
        std::string why;
        EXPECT_TRUE(who_holds(capcode, h, why)) << why;
        return h;
    }
};

const std::regex PROGRAMMED_BY_3(
    "capcode 1300016 is pager 000003's, programmed \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d from "
    "hospital");

// Who may have an individual capcode that a pager was given before.
TEST_F(Reservations, TheSamePagerMayHaveItsCapcodeAndNoOtherMay) {
    PAGER_INFO one = config_with({1300016});
    struct CASE {
        const char *what;
        std::string first_serial; // the pager that has 1300016 (programmed)
        std::string serial;       // the pager being programmed now
        bool same_pager;
        bool held_read; // its contents read just before hold 1300016
        RESERVE_STATUS status;
        bool same; // the first pager again
        bool may_confirm;
    };
    const CASE CASES[] = {
        {"the same serial again", "000003", "000003", false, false, RESERVED, true, false},
        {"another serial", "000003", "000004", false, false, HELD, false, false},
        {"another serial, whatever the operator says", "000003", "000004", true, true, HELD, false,
         false},
        {"no serial, nothing said", "", "", false, false, HELD, false, true},
        {"no serial, the operator says it is that pager", "", "", true, false, RESERVED, true,
         false},
        {"no serial, its contents hold the capcode", "", "", false, true, RESERVED, true, false},
        {"no serial, the holder has one", "000003", "", false, false, HELD, false, true},
    };
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.what);
        register_close();
        std::filesystem::remove_all("data");
        RESERVATION first = program(request(one, c.first_serial));
        ASSERT_EQ(first.status, RESERVED) << first.why;
        EXPECT_TRUE(first.new_pager);
        PAGER_REQUEST q = request(one, c.serial);
        q.same_pager = c.same_pager;
        if (c.held_read) q.held = &one;
        RESERVATION r = reserve_capcodes(q);
        EXPECT_EQ(r.status, c.status) << r.why;
        EXPECT_EQ(r.may_confirm, c.may_confirm);
        if (c.status == RESERVED) {
            EXPECT_EQ(r.pager, first.pager);
            EXPECT_FALSE(r.new_pager);
        } else {
            EXPECT_EQ(r.capcode, 1300016);
            EXPECT_EQ(r.holder.id, first.pager);
            EXPECT_EQ(r.pager, 0);
        }
        EXPECT_EQ(holder(1300016).pager.id, first.pager);
    }
}

TEST_F(Reservations, ARefusalNamesThePagerThatHoldsTheCapcode) {
    PAGER_INFO one = config_with({1300016});
    ASSERT_EQ(program(request(one, "000003")).status, RESERVED);
    RESERVATION r = reserve_capcodes(request(one, "000009"));
    ASSERT_EQ(r.status, HELD);
    EXPECT_TRUE(std::regex_match(r.why, PROGRAMMED_BY_3)) << r.why;

    // One without a serial is named by its number in the register.
    PAGER_INFO two = config_with({1300024});
    RESERVATION unnamed = program(request(two, ""));
    r = reserve_capcodes(request(two, "000009"));
    EXPECT_EQ(r.why.rfind("capcode 1300024 is pager #" + std::to_string(unnamed.pager) +
                              "'s (no serial number), programmed ",
                          0),
              0u)
        << r.why;
}

// A shared capcode is held by no pager; but one that a pager holds as its
// own is given to no other, shared or not.
TEST_F(Reservations, SharedCapcodesAreNeverHeld) {
    PAGER_INFO a = config_with({1300016, 1300100}), b = config_with({1300024, 1300100});
    ASSERT_EQ(program(request(a, "000001")).status, RESERVED);
    ASSERT_EQ(program(request(b, "000002")).status, RESERVED);
    EXPECT_FALSE(holder(1300100).held);
    EXPECT_TRUE(holder(1300016).held);

    // Capcode 2, shared here, is 000001's own: a record's shared capcodes are
    // never refused (its roles say so), and 000001 keeps its hold.
    PAGER_INFO c = config_with({1300032, 1300016});
    EXPECT_EQ(reserve_capcodes(request(c, "000003")).status, RESERVED);
    EXPECT_TRUE(holder(1300032).held);
    EXPECT_EQ(holder(1300016).pager.serial, "000001");
}

// What the end of a programming does to the pager's holds.
TEST_F(Reservations, TheEndOfAProgrammingDecidesTheHolds) {
    PAGER_INFO one = config_with({1300016});
    struct CASE {
        const char *what;
        PROGRAMMING_END end;
        bool held;         // 1300016 still held afterwards
        const char *state; // the pager's, "" when it is no pager of the register
    };
    const CASE CASES[] = {
        {"programmed", PROGRAMMED, true, "programmed"},
        {"nothing sent: a new pager's holds go, and it with them", NOTHING_SENT, false, ""},
        {"partly or unknown: they stay", PARTLY, true, "unknown"},
    };
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.what);
        register_close();
        std::filesystem::remove_all("data");
        RESERVATION r = program(request(one, "000003"), c.end);
        ASSERT_EQ(r.status, RESERVED) << r.why;
        EXPECT_EQ(holder(1300016).held, c.held);
        PAGER_ROW p;
        std::string why;
        EXPECT_EQ(pager_by_id(r.pager, p, why), *c.state != 0) << why;
        EXPECT_EQ(p.state, c.state);
        // Another pager gets the capcode only when nothing was sent.
        EXPECT_EQ(reserve_capcodes(request(one, "000004")).status, c.held ? HELD : RESERVED);
    }
}

// A program ended between the reservation and the end of its exchange
// leaves the capcode held: it is not known what the pager got.
TEST_F(Reservations, AReservationWithNoEndKeepsItsCapcode) {
    PAGER_INFO one = config_with({1300016});
    ASSERT_EQ(reserve_capcodes(request(one, "000003")).status, RESERVED);
    register_close(); // as a killed program leaves it
    RESERVATION r = reserve_capcodes(request(one, "000004"));
    EXPECT_EQ(r.status, HELD);
    EXPECT_NE(r.why.find("is pager 000003's, reserved "), std::string::npos) << r.why;
    EXPECT_NE(r.why.find("(how its programming ended is not known)"), std::string::npos);
}

// A pager programmed again with other capcodes lets its old ones go; one
// programmed again to which nothing was sent keeps them.
TEST_F(Reservations, ReprogrammingToNewCapcodesLetsTheOldGo) {
    PAGER_INFO old_one = config_with({1300016}), new_one = config_with({1300024});
    RESERVATION first = program(request(old_one, "000003"));
    ASSERT_EQ(program(request(new_one, "000003"), NOTHING_SENT).status, RESERVED);
    EXPECT_TRUE(holder(1300016).held);
    EXPECT_FALSE(holder(1300024).held);
    PAGER_ROW p;
    std::string why;
    ASSERT_TRUE(pager_by_serial("000003", p, why)) << why;
    EXPECT_EQ(p.state, "programmed");

    ASSERT_EQ(program(request(new_one, "000003")).status, RESERVED);
    CAPCODE_HOLDER was = holder(1300016);
    EXPECT_FALSE(was.held);
    EXPECT_TRUE(was.had);
    EXPECT_EQ(was.pager.id, first.pager);
    EXPECT_EQ(holder(1300024).pager.id, first.pager);
    ASSERT_TRUE(pager_by_serial("000003", p, why)) << why;
    EXPECT_EQ(p.capcode[0], "1300024");
}

// A register that cannot be opened reserves nothing and says why.
TEST_F(Reservations, NoRegisterMeansNothingReserved) {
    put("not_a_register", std::string(4096, 'x'));
    setenv("NORVAK_REGISTER", "not_a_register", 1);
    PAGER_INFO one = config_with({1300016});
    RESERVATION r = reserve_capcodes(request(one, "000003"));
    unsetenv("NORVAK_REGISTER");
    EXPECT_EQ(r.status, NO_REGISTER);
    EXPECT_NE(r.why.find("not_a_register"), std::string::npos) << r.why;
    EXPECT_EQ(get("not_a_register"), std::string(4096, 'x'));
}

TEST_F(Reservations, ReturnFreesTheCapcodesAndReplaceMovesThemToTheSpare) {
    PAGER_INFO a = config_with({1300016, 1300100}), b = config_with({1300024});
    RESERVATION ra = program(request(a, "000001")), rb = program(request(b, "000002"));
    PAGER_ROW p;
    std::string why;
    ASSERT_TRUE(pager_by_serial("000002", p, why)) << why;
    RECORDED returned = return_pager(p);
    EXPECT_EQ(returned.why, "");
    EXPECT_FALSE(holder(1300024).held);
    EXPECT_TRUE(holder(1300024).had);
    ASSERT_TRUE(pager_by_serial("000002", p, why));
    EXPECT_EQ(p.state, "returned");
    EXPECT_NE(get("data/log.csv").find(",return,hospital,"), std::string::npos);

    // A spare that was sent nothing changes nothing; one programmed takes
    // its pager's place.
    PAGER_REQUEST spare = request(a, "000050");
    spare.spare_for = ra.pager;
    ASSERT_EQ(program(spare, NOTHING_SENT).status, RESERVED);
    ASSERT_TRUE(pager_by_serial("000001", p, why));
    EXPECT_EQ(p.state, "programmed");
    EXPECT_EQ(holder(1300016).pager.id, ra.pager);
    EXPECT_FALSE(pager_by_serial("000050", p, why));

    RESERVATION rs = program(spare);
    ASSERT_EQ(rs.status, RESERVED) << rs.why;
    EXPECT_EQ(holder(1300016).pager.serial, "000050");
    ASSERT_TRUE(pager_by_serial("000001", p, why));
    EXPECT_EQ(p.state, "replaced");
    EXPECT_EQ(p.replaced_by, rs.pager);
    (void)rb;
}

TEST_F(Reservations, FreeCapcodesAreThoseOfTheFrameThatNoPagerHolds) {
    for (long capcode : {1300016L, 1300032L, 1300033L})
        ASSERT_EQ(program(request(config_with({capcode}), "")).status, RESERVED);
    std::vector<long long> free;
    std::string why;
    ASSERT_TRUE(free_capcodes(1300016, 4, free, why)) << why;
    EXPECT_EQ(free, (std::vector<long long>{1300024, 1300040, 1300048, 1300056}));
    ASSERT_TRUE(free_capcodes(2097140, 10, free, why)) << why;
    EXPECT_EQ(free, (std::vector<long long>{2097140, 2097148})); // none past 2097151

    CAPCODE_HOLDER never = holder(1300024);
    EXPECT_FALSE(never.held);
    EXPECT_FALSE(never.had);
}

// Two benches, each its own process and data folder, give pagers the next
// free capcodes of one range from one register file at once: no capcode
// goes to two pagers, and every pager holds the one it was programmed with.
TEST_F(Reservations, TwoBenchesAtOnceNeverGiveACapcodeTwice) {
    std::string shared = (std::filesystem::current_path() / "register.db").string();
    setenv("NORVAK_REGISTER", shared.c_str(), 1);
    std::string why;
    ASSERT_NE(register_db(why), nullptr) << why; // made before the benches start
    register_close();
    const int PAGERS = 60;
    // Both start when the pipe closes, so that their reservations interleave.
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    pid_t benches[2];
    for (int b = 0; b < 2; ++b) {
        std::string folder = "bench" + std::to_string(b);
        std::filesystem::create_directory(folder);
        benches[b] = fork();
        ASSERT_GE(benches[b], 0);
        if (benches[b] != 0) continue;
        // The bench: each pager gets the next free capcode; one that the
        // other bench took first is refused, and the next is tried.
        close(start[1]);
        char byte;
        if (read(start[0], &byte, 1) != 0 || chdir(folder.c_str()) != 0) _exit(2);
        setenv("NORVAK_BENCH", folder.c_str(), 1);
        int given = 0, refusals = 0;
        while (given < PAGERS && refusals < 1000) {
            std::vector<long long> free;
            std::string problem;
            if (!free_capcodes(1300000, 1, free, problem) || free.empty()) _exit(3);
            PAGER_INFO config = config_with({long(free[0])});
            PAGER_REQUEST q = request(config, std::to_string(b * 1000 + given));
            RESERVATION r = reserve_capcodes(q);
            if (r.status == NO_REGISTER) _exit(4);
            if (r.status == HELD) {
                ++refusals;
                continue;
            }
            LOG_ENTRY entry;
            entry.operation = "program";
            entry.config = &config;
            if (!programming_ended(r, PROGRAMMED, false, entry).why.empty()) _exit(5);
            ++given;
        }
        _exit(given == PAGERS ? 0 : 6);
    }
    close(start[0]);
    close(start[1]);
    for (pid_t bench : benches) {
        int status = 0;
        ASSERT_EQ(waitpid(bench, &status, 0), bench);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    DATABASE *db = register_db(why);
    ASSERT_NE(db, nullptr) << why;
    DB_RESULT pagers =
        db_exec(db, "SELECT p.id, p.capcode_1, h.pager FROM pagers p LEFT JOIN holds h ON "
                    "h.capcode = p.capcode_1 WHERE p.state = 'programmed'");
    ASSERT_EQ(pagers.status, DB_OK) << pagers.why;
    EXPECT_EQ(pagers.rows.size(), 2u * PAGERS);
    std::set<std::string> capcodes;
    for (const DB_ROW &row : pagers.rows) {
        EXPECT_TRUE(capcodes.insert(row[1].text).second) << "capcode " << row[1].text << " twice";
        EXPECT_EQ(row[2].text, row[0].text) << "capcode " << row[1].text;
    }
    unsetenv("NORVAK_REGISTER");
}

// The holder a customer's list names for a pager stays beside it, changed
// or cleared, and goes with its capcodes to the spare that replaces it, on
// both kinds of register.
void holder_kept_beside_the_pager() {
    PAGER_INFO config = config_with({1300016});
    RESERVATION r = reserve_capcodes(Reservations::request(config, "000001"));
    ASSERT_EQ(r.status, RESERVED) << r.why;
    std::string holder = "not asked", why;
    ASSERT_TRUE(pager_holder(r.pager, holder, why)) << why;
    EXPECT_EQ(holder, "");
    for (const char *kept : {"Smith, Dr. \"Ward 3\"", "Night desk", ""}) {
        EXPECT_EQ(keep_holder(r.pager, kept), "");
        ASSERT_TRUE(pager_holder(r.pager, holder, why)) << why;
        EXPECT_EQ(holder, kept);
    }
    EXPECT_TRUE(pager_holder(r.pager + 1, holder, why)) << "another pager has none";
    EXPECT_EQ(holder, "");

    ASSERT_EQ(keep_holder(r.pager, "Smith, Dr."), "");
    PAGER_REQUEST spare = Reservations::request(config, "000050");
    spare.spare_for = r.pager;
    RESERVATION rs = Reservations::program(spare);
    ASSERT_EQ(rs.status, RESERVED) << rs.why;
    PAGER_ROW p;
    ASSERT_TRUE(pager_by_serial("000050", p, why)) << why;
    EXPECT_EQ(p.holder, "Smith, Dr.");
    ASSERT_TRUE(pager_by_serial("000001", p, why)) << why;
    EXPECT_EQ(p.state, "replaced");
    EXPECT_EQ(p.holder, "Smith, Dr.") << "the replaced pager's own stays as it was";
}

TEST_F(Reservations, AHolderIsKeptBesideThePager) {
    holder_kept_beside_the_pager();
}

TEST_F(Reservations, AHolderIsKeptBesideThePagerOnAServer) {
    PRIVATE_POSTGRES_OR_SKIP();
    std::string why;
    std::string target = private_postgres_database(why);
    ASSERT_FALSE(target.empty()) << why;
    setenv("NORVAK_REGISTER", target.c_str(), 1);
    holder_kept_beside_the_pager();
    register_close();
    unsetenv("NORVAK_REGISTER");
}

} // namespace
