// The names kept beside a record, on real files in a temporary folder:
// data/NAME.nam as written and read back, its backup, a file written by
// hand, and what a name may not hold.
#include "records/names.h"
#include "tests/support/temp_folder.h"

namespace {

class Names : public TempFolder {
  protected:
    void SetUp() override {
        TempFolder::SetUp();
        put("data/keep", "");
    }
};

// A name keeps what the reader's tokens would cut it at: spaces, commas,
// '#', ';', '=' and a '#' first of all.
TEST_F(Names, WrittenInTheRecordFormatAndReadBackWhole) {
    RECORD_NAMES names;
    names.customer = "#2 St. Mary's; Ward=3, east";
    names.capcode[0] = "All staff";
    names.capcode[2] = "Cardiac team #1";
    ASSERT_TRUE(write_names(names, "hospital").saved);
    EXPECT_EQ(get("data/hospital.nam"), dos("begin names\n"
                                            "\tcustomer=[#2 St. Mary's; Ward=3, east]\n"
                                            "\tcapcode[0]=[All staff]\n"
                                            "\tcapcode[2]=[Cardiac team #1]\n"
                                            "end names;\n"));
    RECORD_NAMES back;
    std::string why = "not told";
    EXPECT_EQ(read_names(back, "hospital", &why).file, RECORD_OPENED);
    EXPECT_EQ(why, "");
    EXPECT_EQ(back.customer, names.customer);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(back.capcode[i], names.capcode[i]) << "capcode " << i + 1;
    // The next save keeps this one as the backup; all cleared, the file
    // holds its block only.
    ASSERT_TRUE(write_names(RECORD_NAMES{}, "hospital").saved);
    EXPECT_EQ(get("data/hospital.nam"), dos("begin names\nend names;\n"));
    EXPECT_NE(get("data/hospital.nmb").find("Cardiac team #1"), std::string::npos);
    EXPECT_EQ(record_names("hospital").capcode[2], "");
}

TEST_F(Names, AFileWrittenByHand) {
    struct CASE {
        const char *what;
        const char *lines; // inside the names block
        const char *customer;
        const char *capcode_2;
        const char *why; // the start of the fault told, "" for none
    };
    const CASE CASES[] = {
        {"without brackets, LF lines, spaces around", "customer = Shop  \n\tcapcode[1]=  Night ",
         "Shop", "Night", ""},
        {"other bytes kept as they are: the label makes them printable",
         "customer=[A\x1B"
         "B\x82]",
         "A\x1B"
         "B\x82",
         "", ""},
        {"an empty name is none", "customer=[]\n\tcapcode[1]=[]", "", "", ""},
        {"capcode 7 is none of the six", "capcode[6]=[X]\n\tcapcode[1]=[Night]", "", "Night",
         "line 2 not taken"},
        {"twice: the first stands", "capcode[1]=[Night]\n\tcapcode[1]=[Day]", "", "Night",
         "capcode[1] is there twice (first on line 2)"},
        {"an unknown key", "holder=[X]\n\tcustomer=[Shop]", "Shop", "", "line 2 not taken"},
    };
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.what);
        put("data/hospital.nam", dos("begin names\n\t" + std::string(c.lines) + "\nend names;\n"));
        RECORD_NAMES names;
        std::string why;
        EXPECT_EQ(read_names(names, "hospital", &why).file, RECORD_OPENED);
        EXPECT_EQ(names.customer, c.customer);
        EXPECT_EQ(names.capcode[1], c.capcode_2);
        EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
        EXPECT_EQ(why.empty(), !*c.why) << why;
        // The names that were taken stand for the labels.
        EXPECT_EQ(record_names("hospital").capcode[1], c.capcode_2);
    }
    std::remove("data/hospital.nam");
    RECORD_NAMES none;
    EXPECT_EQ(read_names(none, "hospital").file, RECORD_MISSING);
    EXPECT_EQ(record_names("hospital").customer, "");
}

TEST(NameFault, WhatANameMayHold) {
    struct CASE {
        std::string text;
        std::size_t longest;
        const char *fault; // its start; "" when taken
    };
    const CASE CASES[] = {
        {"All staff, #1; =", 28, ""},
        {"", 28, ""},
        {"S\xC3\xBC"
         "d",
         28, ""},
        {std::string(28, 'x'), 28, ""},
        {std::string(29, 'x'), 28, "it is 29 bytes long, and a name is 28 at most"},
        {"tab\there", 28, "it holds a control byte"},
        {"del\x7F", 28, "it holds a control byte"},
        {"a [b]", 28, "it holds a bracket"},
        {"end\xFF", 28, "it holds byte 0xFF"},
    };
    for (const CASE &c : CASES)
        EXPECT_EQ(name_fault(c.text, c.longest).rfind(c.fault, 0), 0u)
            << c.text << ": " << name_fault(c.text, c.longest);
    EXPECT_EQ(name_fault(std::string(50, 'x'), CUSTOMER_LENGTH).empty(), false);
}

} // namespace
