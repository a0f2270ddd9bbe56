/*
 * Checks how setup.dat is read into the global printer_info and written back from it, in a
 * temporary folder. read_printer fills the record, with defaults where the file gives nothing, and
 * write_printer saves it, keeping the file before it as setup.old. Refusals are seen through the
 * count of headless tones, which adds up until cleared. Since the record and that count are
 * shared, the fixture zeroes the record for each test and load_lines clears the tones before it
 * reads.
 */
#include "records/printer_info.h"
#include "records/records.h"
#include "setup/setup.h"
#include "tests/support/default_record.h"
#include "tests/support/temp_folder.h"
#include "ui/alert.h"

#include <cstring>

namespace {

const std::string DEFAULT_SETUP = setup_file(DEFAULT_SETUP_LINES);

class SetupFile : public TempFolder {
  protected:
    void SetUp() override {
        TempFolder::SetUp();
        // The record is global: without this, values from an earlier test could pass for defaults.
        std::memset(&printer_info, 0, sizeof printer_info);
    }
    // Wraps the lines in a setup block, reads it and returns the tones of that reading alone. Each
    // line must bring its own newline, or the end line would join the last one.
    size_t load_lines(const std::string &lines) {
        put("setup.dat", dos("begin setup\n" + lines + "end setup;\n"));
        headless_clear_tones();
        read_printer();
        return tones();
    }
};

TEST_F(SetupFile, MissingFileGivesTheDefaultsAndTheirFile) {
    std::strcpy(printer_info.version, "FACTORY"); // no operation touches it
    read_printer();
    // The missing file itself sounds one tone.
    EXPECT_EQ(tones(), 1u);
    EXPECT_STREQ(printer_info.security_code, "58316");
    EXPECT_STREQ(printer_info.monitor_type, "MONO");
    EXPECT_STREQ(printer_info.io_port, "COM1");
    EXPECT_STREQ(printer_info.printer_labels, "NO");
    EXPECT_STREQ(printer_info.version, "FACTORY");
    for (const auto &p : printer_info.info) {
        EXPECT_STREQ(p.model, "STANDARD");
        EXPECT_STREQ(p.port, "LPT1");
        EXPECT_STREQ(p.speed, "1200");
    }
    write_printer();
    EXPECT_EQ(get("setup.dat"), DEFAULT_SETUP);
    // With no file to replace, the first save leaves no setup.old.
    EXPECT_EQ(listing("."), "setup.dat");
    // Saved over, the first file is the backup.
    write_printer();
    EXPECT_EQ(get("setup.old"), DEFAULT_SETUP);
}

TEST_F(SetupFile, ListTextsWithSpacesAndValuesKeptAsTheyStand) {
    read_printer();
    std::strcpy(printer_info.printer_labels, PRINT_LIST[0]); // "NO "
    std::strcpy(printer_info.info[2].speed, SPEED_LIST[0]);  // " 300"
    std::strcpy(printer_info.monitor_type, "VGA");
    std::strcpy(printer_info.io_port, "COM3");
    write_printer();
    std::string file = get("setup.dat");
    EXPECT_NE(file.find("\tprint_labels=NO \r\n"), std::string::npos);
    // Two spaces before 300: one separates the fields, the other belongs to the list's text "
    // 300".
    EXPECT_NE(file.find("\tprinter[2]=STANDARD LPT1  300\r\n"), std::string::npos);
    // Clearing the record proves the values below come from the file, and clearing the tones drops
    // the one for the missing file at the start.
    std::memset(&printer_info, 0, sizeof printer_info);
    headless_clear_tones();
    read_printer();
    EXPECT_EQ(tones(), 0u);
    // Reading splits at the spaces, so the padding of "NO " and " 300" does not come back.
    EXPECT_STREQ(printer_info.printer_labels, "NO");
    EXPECT_STREQ(printer_info.info[2].speed, "300");
    EXPECT_STREQ(printer_info.monitor_type, "VGA");
    EXPECT_STREQ(printer_info.io_port, "COM3");
}

// Indexes run from 0 to 3, so printer[4] and printer[-1] sound the two tones. A line with just a
// model leaves port and speed at their defaults, and commas or semicolons separate values as
// spaces do.
TEST_F(SetupFile, PrinterLines) {
    EXPECT_EQ(load_lines("\tprinter[4]=STANDARD LPT1 1200\n"
                         "\tprinter[-1]=INTERMEC\n"
                         "\tprinter[1]=INTERMEC\n"
                         "\tprinter[3]=INTERMEC,COM2;9600\n"),
              2u);
    EXPECT_STREQ(printer_info.info[0].model, "STANDARD");
    EXPECT_STREQ(printer_info.info[1].model, "INTERMEC");
    EXPECT_STREQ(printer_info.info[1].port, "LPT1");
    EXPECT_STREQ(printer_info.info[1].speed, "1200");
    EXPECT_STREQ(printer_info.info[3].model, "INTERMEC");
    EXPECT_STREQ(printer_info.info[3].port, "COM2");
    EXPECT_STREQ(printer_info.info[3].speed, "9600");
}

// Cutting a value is silent; the one tone is for the key that is no part of the setup. Speed
// 115200 keeps four characters, 1152.
TEST_F(SetupFile, ValuesAreCutToTheirFields) {
    EXPECT_EQ(load_lines("\tsecurity_code=4752286\n"
                         "\tio_port=COM12345\n"
                         "\tprint_labels=MAYBE\n"
                         "\tprinter[0]=VERYLONGMODEL LPT12 115200\n"
                         "\tpocsag_logic=INVERTED\n"), // a pager key
              1u);
    EXPECT_STREQ(printer_info.security_code, "47522");
    EXPECT_STREQ(printer_info.io_port, "COM1");
    EXPECT_STREQ(printer_info.printer_labels, "MAY");
    EXPECT_STREQ(printer_info.info[0].model, "VERYLONG");
    EXPECT_STREQ(printer_info.info[0].port, "LPT1");
    EXPECT_STREQ(printer_info.info[0].speed, "1152");
    // Compares six bytes, so the null after the five digits is checked too.
    EXPECT_EQ(std::string(printer_info.security_code, 6), std::string("47522\0", 6));
}

// The edit block's COM2 is passed over, and names match in either case. A bare END does not close
// the block, as COM3 after it is still taken.
TEST_F(SetupFile, OnlyTheSetupBlockIsTaken) {
    put("setup.dat", dos("begin edit\n\tio_port=COM2\nend edit;\n"
                         "Begin Setup\n\tMonitor_Type=EGA\nEND\n\tio_port=COM3\nend setup;\n"));
    read_printer();
    EXPECT_EQ(tones(), 1u);
    EXPECT_STREQ(printer_info.io_port, "COM3");
    EXPECT_STREQ(printer_info.monitor_type, "EGA");
}

} // namespace

namespace {

// A damaged or foreign file of thousands of unreadable lines sounds only the
// first few tones, so it opens at once, and the good lines among them count.
TEST_F(SetupFile, ManyBadLinesSoundOnlyTheFirstTones) {
    std::string lines;
    // The one good line sits in the middle, after 20000 bad ones, so it shows that reading goes on
    // once the tones have stopped.
    for (int i = 0; i < 41000; ++i)
        lines += i == 20000 ? "\tio_port=COM2\n" : "\tgarbage" + std::to_string(i) + "=1\n";
    usec before = clock_now();
    EXPECT_EQ(load_lines(lines), size_t(SOUNDED_REFUSALS));
    // The limit grows with the tones allowed, not with the lines: 29000 usec for each sounded
    // refusal, writing the file included.
    EXPECT_LE(clock_now() - before, usec(SOUNDED_REFUSALS) * 29000);
    EXPECT_STREQ(printer_info.io_port, "COM2");
    // Each reading has its own count: the next one sounds again.
    EXPECT_EQ(load_lines("\tprinter[9]=X\n"), 1u);
}

} // namespace
