// The roles of a record's capcodes on real files in a temporary folder:
// data/NAME.rol when it is there and sound, else the capcodes its run
// advances, else capcode 1; a capcode that is off is never a pager's own.
#include "runs/roles.h"
#include "tests/support/run_texts.h"
#include "tests/support/temp_folder.h"

#include <cstring>

namespace {

// A record with capcodes 1 to 3 in use and 4 to 6 off.
PAGER_INFO three_in_use() {
    // Zeroing the whole record first leaves the fields not set below with known contents.
    PAGER_INFO record;
    std::memset(&record, 0, sizeof record);
    for (int i = 0; i < 6; ++i) {
        // Capcodes are seven digits and differ by 8, so i = 0 gives 1300000 and i = 5 gives
        // 1300040.
        std::snprintf(record.capcode_info[i].capcode, sizeof record.capcode_info[i].capcode, "%07d",
                      1300000 + 8 * i);
        // Two bytes are the mark and its terminating null. The first three capcodes get \xFB and
        // count as in use; the rest get a space and count as off.
        std::memcpy(record.capcode_info[i].capcode_on, i < 3 ? "\xFB" : " ", 2);
    }
    return record;
}

class Roles : public TempFolder {
  protected:
    void SetUp() override {
        TempFolder::SetUp();
        // Puts a file under data/ so the folder is already there when SavedAndReadBack first calls
        // write_roles.
        put("data/keep", "");
    }
};

TEST_F(Roles, FromTheRolesFileTheRunOrCapcodeOne) {
    struct CASE {
        const char *what;
        const char *roles; // data/hospital.rol, nullptr: none
        const char *run;   // data/hospital.run, nullptr: none
        const char *individual;
        ROLES_FROM from;
        bool fault;
    };
    // These need names because CASES keeps just their c_str() pointers, which must stay valid
    // through the loop.
    const std::string RUN_OF_1_2 = run_file("advance=1", "advance=1,2");
    const std::string RUN_OF_2_5 = run_file("advance=1", "advance=2,5");
    // Capcodes that are off drop out of either source without a fault: advance=2,5 gives "2" and
    // individual=1,4 gives "1". A roles file that is refused sets the fault, and the choice falls
    // to the run, or to capcode 1 when there is no run.
    const CASE CASES[] = {
        {"neither: capcode 1", nullptr, nullptr, "1", ROLES_FROM_DEFAULT, false},
        {"the run's advance", nullptr, RUN_OF_1_2.c_str(), "1,2", ROLES_FROM_RUN, false},
        {"only those in use of the run's", nullptr, RUN_OF_2_5.c_str(), "2", ROLES_FROM_RUN, false},
        {"an unsound run still tells its advance", nullptr,
         "begin run\r\n\tadvance=3\r\nend run;\r\n", "3", ROLES_FROM_RUN, false},
        {"the file over the run", "individual=1,3", RUN_OF_1_2.c_str(), "1,3", ROLES_FROM_FILE,
         false},
        {"none: a fleet that shares them all", "individual=none", RUN_OF_1_2.c_str(), "none",
         ROLES_FROM_FILE, false},
        {"a capcode that is off is nobody's own", "individual=1,4", nullptr, "1", ROLES_FROM_FILE,
         false},
        {"a list out of range: not taken", "individual=1,7", RUN_OF_1_2.c_str(), "1,2",
         ROLES_FROM_RUN, true},
        {"twice: not taken", "individual=1\r\n\tindividual=2", nullptr, "1", ROLES_FROM_DEFAULT,
         true},
        {"no key: not taken", "", nullptr, "1", ROLES_FROM_DEFAULT, true},
    };
    const PAGER_INFO record = three_in_use();
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.what);
        // A case with nullptr writes no file, so what the case before it left must go first or it
        // would be read instead.
        std::remove("data/hospital.rol");
        std::remove("data/hospital.run");
        // An empty string still writes a roles file, one whose block has no key, while nullptr
        // writes none.
        if (c.roles)
            put("data/hospital.rol",
                dos("begin roles\n\t" + std::string(c.roles) + "\nend roles;\n"));
        if (c.run) put("data/hospital.run", c.run);
        RECORD_ROLES roles = record_roles("hospital", record);
        EXPECT_EQ(capcode_list(roles.individual), c.individual);
        EXPECT_EQ(roles.from, c.from);
        // The fault speaks of the roles file: the unsound run expects none.
        EXPECT_EQ(roles.fault.empty(), !c.fault) << roles.fault;
    }
}

// What write_roles keeps, read_roles gives back; its backup is the version
// before.
TEST_F(Roles, SavedAndReadBack) {
    // The order matters to the checks after the loop: "2" is saved last and stays in hospital.rol,
    // and "none" before it ends up in hospital.rlb.
    for (const char *list : {"1,3", "none", "2"}) {
        SCOPED_TRACE(list);
        ROLES_INFO roles;
        ASSERT_TRUE(take_capcode_list(list, roles.individual));
        ASSERT_TRUE(write_roles(roles, "hospital").saved);
        // A fresh object, so the list compared below comes from the file and not from what was
        // saved.
        ROLES_INFO back;
        std::string why;
        EXPECT_EQ(read_roles(back, "hospital", &why).file, RECORD_OPENED);
        EXPECT_EQ(why, "");
        EXPECT_EQ(capcode_list(back.individual), list);
    }
    EXPECT_EQ(get("data/hospital.rol"), dos("begin roles\n\tindividual=2\nend roles;\n"));
    EXPECT_EQ(get("data/hospital.rlb"), dos("begin roles\n\tindividual=none\nend roles;\n"));
}

TEST(CapcodeList, TakesCapcodesOneToSixOrNone) {
    struct CASE {
        const char *text;
        bool taken;
    };
    // Order is free, as "6,1" shows, but a repeated capcode, a stray comma, another separator or a
    // capital in "none" refuses the whole list.
    const CASE CASES[] = {{"1", true},     {"1,3", true},  {"6,1", true}, {"none", true},
                          {"", false},     {"0", false},   {"7", false},  {"1,", false},
                          {",1", false},   {"1,1", false}, {"13", false}, {"1;3", false},
                          {"None", false}, {"1,3,", false}};
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.text);
        // All start true, so a parser that cleared them before refusing the text would show below.
        bool capcodes[6] = {true, true, true, true, true, true};
        EXPECT_EQ(take_capcode_list(c.text, capcodes), c.taken);
        if (!c.taken) {
            EXPECT_TRUE(capcodes[0]) << "a list not taken changes nothing";
        }
    }
}

} // namespace
