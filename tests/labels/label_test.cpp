// The bytes of a label, fixed for both printer models: a change to them is a
// change to what the shop's printers get.
#include "labels/label.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Two capcodes in use in one frame, functions mixed, from a run.
struct LABEL_FIXTURE {
    PAGER_INFO pager;
    LABEL_INFO label;
    LABEL_FIXTURE() {
        std::memset(&pager, 0, sizeof pager);
        std::strcpy(pager.frequency, "152.4800");
        for (CAPCODE_INFO &c : pager.capcode_info) {
            std::strcpy(c.capcode, "0000008");
            std::strcpy(c.capcode_on, " ");
            for (char *f : {c.capcode_a, c.capcode_b, c.capcode_c, c.capcode_d})
                std::strcpy(f, "OFF");
        }
        CAPCODE_INFO &first = pager.capcode_info[0];
        std::strcpy(first.capcode, "1234560");
        std::strcpy(first.capcode_on, "\xFB");
        std::strcpy(first.capcode_a, "ON ");
        std::strcpy(first.capcode_c, "ON ");
        std::strcpy(pager.capcode_info[2].capcode, "1234568");
        std::strcpy(pager.capcode_info[2].capcode_on, "\xFB");
        std::strcpy(pager.baud_rate, "1200");
        std::strcpy(pager.pocsag_logic, "NORMAL  ");
        label.record = "SHOP\\NORTH";
        label.pager = &pager;
        label.serial = "000123";
        label.date = "2026-12-25";
    }
};

TEST(Label, StandardIsPlainLinesWithAFormFeed) {
    LABEL_FIXTURE f;
    EXPECT_EQ(standard_label(f.label), "Record     SHOP\\NORTH\r\n"
                                       "Capcode 1  1234560  A* B  C* D\r\n"
                                       "Capcode 3  1234568  A  B  C  D\r\n"
                                       "Frequency  152.4800 MHz\r\n"
                                       "Baud rate  1200\r\n"
                                       "Logic      NORMAL\r\n"
                                       "Serial     000123\r\n"
                                       "Date       2026-12-25\r\n"
                                       "\f");
    EXPECT_EQ(label_bytes(f.label, "STANDARD"), standard_label(f.label));
    EXPECT_EQ(label_bytes(f.label, "LASER"), "");
}

// Advanced mode; program mode; format 1 erased and made; a human-readable
// field of the 7 x 9 font doubled for each line, 30 dots apart; capcode 1 as
// Code 128 (c6,0) with its digits below (i1); out of program mode; format 1
// chosen and cleared; the data of each field in turn, CR between; ETB prints.
TEST(Label, IntermecIsALabelFormatWithCapcodeOneAsCode128) {
    LABEL_FIXTURE f;
    std::string expected = "\x02\x1B"
                           "C\x03"
                           "\x02\x1BP\x03"
                           "\x02"
                           "E1;F1;\x03"
                           "\x02H0;o50,50;f0;c0;h2;w2;d0,60;\x03"
                           "\x02H1;o50,80;f0;c0;h2;w2;d0,60;\x03"
                           "\x02H2;o50,110;f0;c0;h2;w2;d0,60;\x03"
                           "\x02H3;o50,140;f0;c0;h2;w2;d0,60;\x03"
                           "\x02H4;o50,170;f0;c0;h2;w2;d0,60;\x03"
                           "\x02H5;o50,200;f0;c0;h2;w2;d0,60;\x03"
                           "\x02H6;o50,230;f0;c0;h2;w2;d0,60;\x03"
                           "\x02H7;o50,260;f0;c0;h2;w2;d0,60;\x03"
                           "\x02"
                           "B8;o50,305;f0;c6,0;h80;w2;i1;d0,7;\x03"
                           "\x02R\x03"
                           "\x02\x1B"
                           "E1\x03"
                           "\x02\x18\x03"
                           "\x02Record     SHOP\\NORTH\r"
                           "Capcode 1  1234560  A* B  C* D\r"
                           "Capcode 3  1234568  A  B  C  D\r"
                           "Frequency  152.4800 MHz\r"
                           "Baud rate  1200\r"
                           "Logic      NORMAL\r"
                           "Serial     000123\r"
                           "Date       2026-12-25\r"
                           "1234560\x03"
                           "\x02\x17\x03";
    EXPECT_EQ(intermec_label(f.label), expected);
    EXPECT_EQ(label_bytes(f.label, "INTERMEC"), expected);
}

// What the label leaves out, and what never reaches a printer: a control
// byte would be a command to it, a byte of code page 437 a guess.
TEST(Label, LinesFollowTheRecord) {
    struct CASE {
        const char *what;
        void (*change)(LABEL_FIXTURE &);
        std::vector<std::string> lines;
    };
    const CASE cases[] = {
        {"no capcode in use, no frequency, no serial",
         [](LABEL_FIXTURE &f) {
             for (CAPCODE_INFO &c : f.pager.capcode_info)
                 std::strcpy(c.capcode_on, " ");
             f.pager.frequency[0] = 0;
             f.label.serial = "";
         },
         {"Record     SHOP\\NORTH", "Capcodes   none in use", "Baud rate  1200",
          "Logic      NORMAL", "Date       2026-12-25"}},
        {"the holder a customer's list names, before the serial",
         [](LABEL_FIXTURE &f) {
             f.label.holder = "Smith, Dr.\x07";
             std::strcpy(f.pager.capcode_info[2].capcode_on, " ");
         },
         {"Record     SHOP\\NORTH", "Capcode 1  1234560  A* B  C* D", "Frequency  152.4800 MHz",
          "Baud rate  1200", "Logic      NORMAL", "Holder     Smith, Dr.?", "Serial     000123",
          "Date       2026-12-25"}},
        {"bytes from outside",
         [](LABEL_FIXTURE &f) {
             f.label.record = "A\x02\x1B"
                              "B\x82";
             std::strcpy(f.pager.pocsag_logic, "INV\x03");
             for (int i = 1; i < 6; ++i)
                 std::strcpy(f.pager.capcode_info[i].capcode_on, " ");
         },
         {"Record     A??B?", "Capcode 1  1234560  A* B  C* D", "Frequency  152.4800 MHz",
          "Baud rate  1200", "Logic      INV?", "Serial     000123", "Date       2026-12-25"}},
    };
    for (const CASE &c : cases) {
        LABEL_FIXTURE f;
        c.change(f);
        EXPECT_EQ(label_lines(f.label), c.lines) << c.what;
    }
}

// The record's names: the customer under the record, each capcode's name
// beside its functions; a capcode that is off has no line, so its name is
// not printed. Both models print the same lines.
TEST(Label, NamesOnBothModels) {
    LABEL_FIXTURE f;
    RECORD_NAMES names;
    names.customer = "St. Mary's #2; Ward=3";
    names.capcode[0] = "All staff";
    names.capcode[1] = "Off, so not printed";
    names.capcode[2] = "Cardiac team";
    f.label.names = &names;
    EXPECT_EQ(standard_label(f.label), "Record     SHOP\\NORTH\r\n"
                                       "Customer   St. Mary's #2; Ward=3\r\n"
                                       "Capcode 1  1234560  A* B  C* D  All staff\r\n"
                                       "Capcode 3  1234568  A  B  C  D  Cardiac team\r\n"
                                       "Frequency  152.4800 MHz\r\n"
                                       "Baud rate  1200\r\n"
                                       "Logic      NORMAL\r\n"
                                       "Serial     000123\r\n"
                                       "Date       2026-12-25\r\n"
                                       "\f");
    std::string bytes = intermec_label(f.label);
    EXPECT_NE(bytes.find("\x02H8;o50,290;f0;c0;h2;w2;d0,60;\x03"
                         "\x02"
                         "B9;o50,335;f0;c6,0;h80;w2;i1;d0,7;\x03"),
              std::string::npos)
        << "a field for the customer's line, the bar code below it";
    EXPECT_NE(bytes.find("\x02Record     SHOP\\NORTH\r"
                         "Customer   St. Mary's #2; Ward=3\r"
                         "Capcode 1  1234560  A* B  C* D  All staff\r"
                         "Capcode 3  1234568  A  B  C  D  Cardiac team\r"),
              std::string::npos);
    // A D that is on keeps the name in its column.
    std::strcpy(f.pager.capcode_info[2].capcode_d, "ON ");
    EXPECT_EQ(label_lines(f.label)[3], "Capcode 3  1234568  A  B  C  D* Cardiac team");
}

// Names from a file written by hand reach no printer as they are: a
// control byte would be a command to it (ETX would end the INTERMEC's data
// early), a byte of code page 437 a guess. The longest names fit the
// INTERMEC's text fields.
TEST(Label, NamesStayPrintableAndFitTheirFields) {
    LABEL_FIXTURE f;
    RECORD_NAMES names;
    names.customer = "Cl\x03inic\x1B\x82";
    names.capcode[0] = "Ward\x02\x17 ";
    f.label.names = &names;
    std::vector<std::string> lines = label_lines(f.label);
    EXPECT_EQ(lines[1], "Customer   Cl?inic??");
    EXPECT_EQ(lines[2], "Capcode 1  1234560  A* B  C* D  Ward??");
    for (int model = 0; model < 2; ++model) {
        std::string bytes = model ? intermec_label(f.label) : standard_label(f.label);
        for (std::size_t at = 0; at < bytes.size(); ++at) {
            unsigned char c = bytes[at];
            bool framing =
                model ? c == 0x02 || c == 0x03 || c == 0x1B || c == 0x18 || c == 0x17 || c == '\r'
                      : c == '\r' || c == '\n' || c == '\f';
            EXPECT_TRUE((c >= 0x20 && c < 0x7F) || framing) << "model " << model << " at " << at;
        }
        if (model) {
            std::string data = bytes.substr(bytes.find("\x02Record"));
            EXPECT_EQ(std::count(data.begin(), data.end(), '\x03'), 2) << "the data and ETB's";
        }
    }
    names.customer = std::string(CUSTOMER_LENGTH, 'c');
    for (std::string &name : names.capcode)
        name = std::string(CAPCODE_NAME_LENGTH, 'n');
    std::strcpy(f.pager.capcode_info[0].capcode_d, "ON ");
    for (const std::string &line : label_lines(f.label))
        EXPECT_LE(line.size(), 60u) << line;
}

TEST(Label, NoBarCodeWithoutCapcodeOne) {
    LABEL_FIXTURE f;
    std::strcpy(f.pager.capcode_info[0].capcode_on, " ");
    std::string bytes = intermec_label(f.label);
    EXPECT_EQ(bytes.find("c6,0"), std::string::npos);
    EXPECT_NE(bytes.find("Date       2026-12-25\x03"), std::string::npos);
}

} // namespace
