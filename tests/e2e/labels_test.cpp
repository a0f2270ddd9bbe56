// Labels from the form: F6 with the setup's print labels at YES gives the
// pager programmed its label on printer 1, a serial label printer that a
// pseudo-terminal stands for; one that cannot be printed undoes nothing.
#include "tests/e2e/norvak_screen.h"
#include "tests/support/cups_server.h"
#include "tests/support/pty_printer.h"

namespace {

class FormLabels : public NorvakScreen {
  protected:
    PTY_PRINTER printer;

    bool open_form(const std::string &printer_1, const std::vector<std::string> &more = {}) {
        write_file("setup.dat", "begin setup\r\n\tsecurity_code=58316\r\n\tio_port=COM1\r\n"
                                "\tprint_labels=YES\r\n\tprinter[0]=" +
                                    printer_1 + "\r\nend setup;\r\n");
        std::vector<std::string> env{"NORVAK_COM1=sim:pager.img", "NORVAK_COM2=" + printer.device};
        env.insert(env.end(), more.begin(), more.end());
        return start_at_form(env);
    }
    bool leave() {
        key("Esc");
        if (!shows({text_at(24, 21, MENU_HELP)})) return false;
        key("Esc");
        return exit_status() == 0;
    }
};

TEST_F(FormLabels, F6PrintsTheLabelOfThePagerProgrammed) {
    ASSERT_TRUE(open_form("STANDARD COM2 9600"));
    int tones = bells();
    key("F6");
    ASSERT_TRUE(shows({done_row("Pager programmed")}));
    std::string label = printer.printed();
    EXPECT_EQ(label.rfind("Record     default\r\nCapcodes   none in use\r\n", 0), 0u) << label;
    EXPECT_EQ(label.back(), '\f');
    EXPECT_EQ(bells(), tones);
    ASSERT_TRUE(leave());
    std::string text = read_file("data/log.csv");
    EXPECT_NE(text.find(",label,default,,printed on COM2 (" + printer.device + ")"),
              std::string::npos)
        << text;
}

// The printer on the programmer's own port: the pager is programmed, the
// tone and the bottom row tell the label did not come out, and why is told
// when the program ends.
TEST_F(FormLabels, ALabelThatCannotBePrintedIsToldAndUndoesNothing) {
    ASSERT_TRUE(open_form("STANDARD COM1 9600"));
    int tones = bells();
    key("F6");
    const std::string row = "Pager programmed 99:99:99, label not printed";
    ASSERT_TRUE(shows({text_at(24, 40 - int(row.size()) / 2 + 25, ", label not printed")}));
    EXPECT_GT(bells(), tones);
    EXPECT_EQ(printer.printed(), "");
    ASSERT_TRUE(leave());
    EXPECT_NE(output().find("the label of default was not printed, the pager is programmed: COM1"),
              std::string::npos)
        << output();
}

// A label printer behind a print queue that takes its time: the window says
// "Printing Label ..." all the while the queue is waited for, and the form
// goes on once the label is out. The queue's printer here does not finish
// until the test reads it, once the window is seen.
TEST_F(FormLabels, PrintingLabelIsShownWhileTheQueueIsWaitedFor) {
    CUPS_SERVER cups;
    ASSERT_TRUE(cups.start({TEST_QUEUE("slow")}));
    ASSERT_TRUE(cups.stall("slow"));
    ASSERT_TRUE(open_form("STANDARD LPT1 1200", {"NORVAK_LPT1=slow", std::string("CUPS_SERVER=") +
                                                                         getenv("CUPS_SERVER")}));
    key("F6");
    EXPECT_TRUE(shows({text_at(6, 18, "Printing Label ...")}));
    std::string label = cups.read_stalled("slow");
    EXPECT_EQ(label.rfind("Record     default\r\n", 0), 0u) << label;
    ASSERT_TRUE(shows({done_row("Pager programmed")}));
    ASSERT_TRUE(leave());
}

} // namespace
