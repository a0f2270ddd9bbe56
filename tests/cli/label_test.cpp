// Labels from the commands: on demand, and after every pager programmed
// while the setup asks for them, on a serial label printer that a
// pseudo-terminal stands for.
#include "base/host.h"
#include "cli_fixture.h"
#include "db/database.h"
#include "labels/label.h"
#include "log/programming_log.h"
#include "pager/edit.h"
#include "setup/setup.h"
#include "tests/support/cups_server.h"
#include "tests/support/pdf_page.h"
#include "tests/support/pty_printer.h"

#include <termios.h>

namespace {

class Labels : public CommandLine {
  protected:
    PTY_PRINTER printer;

    void SetUp() override {
        CommandLine::SetUp();
        setup_with_code("12345"); // the pager's own code
        ASSERT_EQ(run({"read", "fleet"}), 0) << err;
        setenv("NORVAK_COM2", printer.device.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("NORVAK_COM2");
        CommandLine::TearDown();
    }
    // A setup of the pager's operator with printer 1 as given, "STANDARD
    // COM2 9600" say, and labels asked for or not.
    static void setup_printer(const std::string &printer, bool labels = true) {
        put("setup.dat", dos("begin setup\n\tsecurity_code=12345\n\tprint_labels=" +
                             std::string(labels ? "YES" : "NO") + "\n\tprinter[0]=" + printer +
                             "\nend setup;\n"));
    }
    // The label of record fleet for a printer model, with a serial number.
    static std::string label_of_fleet(const char *model, const char *serial = "") {
        PAGER_INFO record;
        PRINTER_INFO setup;
        read_printer_record(setup);
        read_pager_record(record, "fleet");
        PAGER_INFO programmed = record_as_programmed(record, setup);
        LABEL_INFO label{"fleet", &programmed, serial, host_time_text("%Y-%m-%d")};
        return label_bytes(label, model);
    }
    // Whether the register has each pager's label printed, by pager: "0"
    // or "1".
    static std::vector<std::string> labels_in_register() {
        std::string why;
        DATABASE *db = db_open("data/register.db", false, why);
        EXPECT_NE(db, nullptr) << why;
        if (!db) return {};
        DB_RESULT r = db_exec(db, "SELECT label FROM pagers ORDER BY id");
        db_close(db);
        std::vector<std::string> labels;
        for (const DB_ROW &row : r.rows)
            labels.push_back(row.at(0).text);
        return labels;
    }
    static std::vector<std::vector<std::string>> label_lines_of_log() {
        std::vector<std::vector<std::string>> lines;
        for (const auto &row : csv_rows(get("data/log.csv")))
            if (row.size() > LOG_OPERATION && row[LOG_OPERATION] == "label") lines.push_back(row);
        return lines;
    }
};

// --out: the printer's bytes, for a look without a printer.
TEST_F(Labels, OutWritesThePrinterBytes) {
    struct CASE {
        const char *printer;
        std::vector<std::string> args;
        int status;
        const char *model; // the label expected, or none
        bool to_standard_output;
    };
    const CASE CASES[] = {
        {"STANDARD LPT1 1200", {"label", "fleet", "--out", "fleet.lbl"}, 0, "STANDARD", false},
        {"INTERMEC LPT2 1200", {"label", "fleet", "--out=fleet.lbl"}, 0, "INTERMEC", false},
        {"INTERMEC COM2 9600", {"label", "--out", "-", "fleet", "-q"}, 0, "INTERMEC", true},
        {"LASER LPT1 1200", {"label", "fleet", "--out", "fleet.lbl"}, EXIT_CONFIG, nullptr, false},
        {"STANDARD LPT1 1200",
         {"label", "fleet", "--out", "no/such/folder"},
         EXIT_OUTPUT,
         nullptr,
         false},
    };
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.printer);
        std::filesystem::remove("fleet.lbl");
        setup_printer(c.printer, false);
        EXPECT_EQ(run(c.args), c.status) << err;
        if (!c.model) {
            EXPECT_FALSE(std::filesystem::exists("fleet.lbl"));
            EXPECT_NE(err, "");
            continue;
        }
        std::string expected = label_of_fleet(c.model);
        EXPECT_EQ(c.to_standard_output ? out : get("fleet.lbl"), expected);
        EXPECT_EQ(expected.rfind(c.model[0] == 'S' ? "Record     fleet\r\n" : "\x02\x1B", 0), 0u);
    }
    EXPECT_EQ(printer.printed(), ""); // --out prints nothing
    EXPECT_TRUE(label_lines_of_log().empty());
}

// The names kept beside the record reach its labels: on demand, and the
// one printed after a programming.
TEST_F(Labels, NamesBesideTheRecordArePrinted) {
    setup_printer("STANDARD COM2 2400");
    ASSERT_EQ(run({"name", "fleet", "--customer", "St. Mary's"}), 0) << err;
    ASSERT_EQ(run({"name", "fleet", "--capcode", "1", "All staff"}), 0) << err;
    ASSERT_EQ(run({"label", "fleet", "--out", "-"}), 0) << err;
    EXPECT_EQ(out.rfind("Record     fleet\r\n"
                        "Customer   St. Mary's\r\n"
                        "Capcode 1  1234567 ",
                        0),
              0u)
        << out;
    EXPECT_NE(out.find(" All staff\r\n"), std::string::npos) << out;
    const std::string on_demand = out;
    ASSERT_EQ(run({"program", "fleet"}), 0) << err;
    EXPECT_EQ(printer.printed(), on_demand);
}

// A programming with labels asked for: one label, whole, on the serial
// printer at its speed; its line in the log. Without them, none.
TEST_F(Labels, EachProgrammingPrintsOneLabel) {
    setup_printer("STANDARD COM2 2400", false);
    ASSERT_EQ(run({"program", "fleet"}), 0) << err;
    EXPECT_EQ(printer.printed(), "");
    EXPECT_TRUE(label_lines_of_log().empty());
    EXPECT_EQ(labels_in_register(), (std::vector<std::string>{"0"}));

    setup_printer("STANDARD COM2 2400");
    ASSERT_EQ(run({"program", "fleet"}), 0) << err;
    EXPECT_EQ(labels_in_register(), (std::vector<std::string>{"1"})) << "the same pager";
    EXPECT_EQ(printer.printed(), label_of_fleet("STANDARD"));
    EXPECT_NE(err.find("label of data/fleet.dat printed on COM2 (" + printer.device + ")"),
              std::string::npos)
        << err;
    auto lines = label_lines_of_log();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0][LOG_RECORD], "fleet");
    EXPECT_EQ(lines[0][LOG_RESULT_TEXT], "printed on COM2 (" + printer.device + ")");
    EXPECT_EQ(lines[0][LOG_CAPCODE_1], "1234567");

    // The device's own settings are back once the label is out.
    termios t;
    ASSERT_EQ(tcgetattr(printer.slave, &t), 0);
    EXPECT_TRUE(t.c_oflag & OPOST);
}

// A label that does not come out undoes nothing: a warning, the status of
// the programming, a line in the log; on demand it is the command's failure.
TEST_F(Labels, ALabelNotPrintedIsAWarning) {
    setup_printer("STANDARD COM1 9600"); // the programmer's port
    ASSERT_EQ(run({"program", "fleet"}), 0) << err;
    EXPECT_NE(err.find("warning: the label of data/fleet.dat was not printed: COM1"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("; the pager is programmed"), std::string::npos) << err;
    EXPECT_EQ(labels_in_register(), (std::vector<std::string>{"0"}));
    auto lines = label_lines_of_log();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0][LOG_RESULT_TEXT].rfind("not printed: COM1", 0), 0u)
        << lines[0][LOG_RESULT_TEXT];

    EXPECT_EQ(run({"label", "fleet"}), EXIT_UNAVAILABLE);
    EXPECT_NE(err.find("the label of data/fleet.dat was not printed: COM1"), std::string::npos)
        << err;
    EXPECT_EQ(printer.printed(), "");

    setup_printer("STANDARD LPT3 9600");
    EXPECT_EQ(run({"label", "fleet"}), EXIT_UNAVAILABLE);
    EXPECT_NE(err.find("printer 1's port \"LPT3\" is none of COM1, COM2, LPT1 and LPT2"),
              std::string::npos)
        << err;
}

// Each pager of a run gets its own label, with the serial number the run
// gave it; --serial gives an on-demand label one too.
TEST_F(Labels, EveryPagerOfARunGetsItsLabel) {
    setup_printer("STANDARD COM2 9600");
    FILE *answers = fmemopen(const_cast<char *>("\n\n"), 2, "r");
    int status = run({"run", "fleet", "--count", "2", "--serial", "000100"}, nullptr, answers);
    std::fclose(answers);
    ASSERT_EQ(status, 0) << err;
    std::string labels = printer.printed();
    EXPECT_NE(labels.find("Serial     000100\r\n"), std::string::npos) << labels;
    EXPECT_NE(labels.find("Serial     000101\r\n"), std::string::npos) << labels;
    EXPECT_EQ(std::count(labels.begin(), labels.end(), '\f'), 2);
    EXPECT_EQ(labels_in_register(), (std::vector<std::string>{"1", "1"}));
    auto lines = label_lines_of_log();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1][LOG_SERIAL], "000101");
    EXPECT_NE(lines[0][LOG_CAPCODE_1], lines[1][LOG_CAPCODE_1]);

    ASSERT_EQ(run({"label", "fleet", "--serial", "000101"}), 0) << err;
    std::string again = printer.printed();
    EXPECT_NE(again.find("Serial     000101\r\n"), std::string::npos) << again;
    EXPECT_NE(again.find(lines[1][LOG_CAPCODE_1]), std::string::npos) << again;
    // A serial the register does not know gets no label with the record's
    // capcodes: it would look right on a pager that holds others.
    EXPECT_EQ(run({"label", "fleet", "--serial", "000007"}), EXIT_MISSING);
    EXPECT_NE(err.find("no pager with serial number 000007 in the register"), std::string::npos)
        << err;
    EXPECT_EQ(printer.printed(), "");
}

// The capcode that record fleet holds at place (1 to 6), as programmed.
std::string capcode_of_fleet(int place) {
    PAGER_INFO record;
    PRINTER_INFO setup;
    read_printer_record(setup);
    read_pager_record(record, "fleet");
    return record_as_programmed(record, setup).capcode_info[place - 1].capcode;
}

// --out with a .pdf name: the label's page, whatever printer 1's model, its
// bar code the pager's own capcode (capcode 1 by default, else the one the
// record's roles name).
TEST_F(Labels, OutToAPdfFileWritesThePage) {
    setup_printer("LASER LPT1 1200", false);
    ASSERT_NE(capcode_of_fleet(3), capcode_of_fleet(1));
    const struct {
        std::vector<std::string> roles; // a roles command first, or none
        const char *file;
        int capcode; // the place whose capcode the bar code carries
    } cases[] = {
        {{}, "fleet.pdf", 1},
        {{"roles", "fleet", "--individual", "3,4"}, "FLEET.PDF", 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        if (!c.roles.empty()) {
            ASSERT_EQ(run(c.roles), 0) << err;
        }
        ASSERT_EQ(run({"label", "fleet", "--out", c.file}), 0) << err;
        EXPECT_NE(
            err.find("the label of data/fleet.dat as a page for a printer with a driver is in " +
                     std::string(c.file)),
            std::string::npos)
            << err;
        PDF_PAGE_READ page = read_pdf_page(get(c.file));
        ASSERT_EQ(page.problem, "");
        EXPECT_EQ(page.bar_codes, std::vector<std::string>{capcode_of_fleet(c.capcode)});
        std::string text;
        for (const PDF_WORD &w : page.words)
            text += w.text + " ";
        EXPECT_EQ(text.rfind("Record fleet Capcode 1 " + capcode_of_fleet(1), 0), 0u) << text;
    }
    EXPECT_EQ(run({"label", "fleet", "--out", "no/such/folder.pdf"}), EXIT_OUTPUT);
    EXPECT_TRUE(label_lines_of_log().empty());
}

// Printer 1 on LPT1, whose queue has a driver: the label goes to it as its
// page, and the operator and the log are told so; a raw queue still gets
// the model's bytes.
TEST_F(Labels, APrintQueueWithADriverGetsThePage) {
    CUPS_SERVER cups;
    ASSERT_TRUE(cups.start(
        {TEST_QUEUE("office").with_driver_for("application/pdf"), TEST_QUEUE("labels")}));
    setup_printer("STANDARD LPT1 1200", false);
    setenv("NORVAK_LPT1", "office", 1);
    int status = run({"label", "fleet"});
    setenv("NORVAK_LPT1", "labels", 1);
    int raw_status = run({"label", "fleet"});
    unsetenv("NORVAK_LPT1");
    ASSERT_EQ(status, 0) << err;
    ASSERT_EQ(raw_status, 0) << err;
    std::optional<std::string> page_sent = cups.take("office");
    ASSERT_TRUE(page_sent) << cups.log();
    PDF_PAGE_READ page = read_pdf_page(*page_sent);
    ASSERT_EQ(page.problem, "");
    EXPECT_EQ(page.bar_codes, std::vector<std::string>{capcode_of_fleet(1)});
    EXPECT_EQ(cups.take("labels"), label_of_fleet("STANDARD"));
    auto lines = label_lines_of_log();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0][LOG_RESULT_TEXT].rfind("printed on LPT1 (queue office, job ", 0), 0u)
        << lines[0][LOG_RESULT_TEXT];
    EXPECT_NE(lines[0][LOG_RESULT_TEXT].find(", as PDF)"), std::string::npos)
        << lines[0][LOG_RESULT_TEXT];
    EXPECT_EQ(lines[1][LOG_RESULT_TEXT].find("PDF"), std::string::npos)
        << lines[1][LOG_RESULT_TEXT];
}

} // namespace
