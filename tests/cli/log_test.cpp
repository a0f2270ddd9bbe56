// The programming log: every read and programming of the commands leaves one
// line in data/log.csv that tells the pager as the exchange found it.
#include "cli_fixture.h"
#include "log/programming_log.h"

#include <pty.h>
#include <sys/stat.h>

#include <regex>

namespace {

// The log's lines after the header, each cut into its fields.
std::vector<std::vector<std::string>> logged() {
    std::vector<std::vector<std::string>> rows = csv_rows(get("data/log.csv"));
    if (!rows.empty()) rows.erase(rows.begin());
    return rows;
}

std::string hex_of(const int8u *bytes, int from, int to) {
    std::string hex;
    for (int i = from; i <= to; ++i) {
        char two[3];
        std::snprintf(two, sizeof two, "%02X", bytes[i]);
        hex += two;
    }
    return hex;
}

class Log : public CommandLine {
  protected:
    void SetUp() override {
        CommandLine::SetUp();
        setup_with_code("12345"); // the pager's own code
    }
};

// One line an exchange, as the pager was: a read, a programming, a verified
// one, one that failed on a silent programmer and a verify that found a
// wrong byte; the header once, CRLF line ends.
TEST_F(Log, EachExchangeIsOneLineThatTellsThePager) {
    struct CASE {
        std::vector<std::string> args;
        SIM_FAULTS faults;
        int status;
        const char *operation, *result_text, *verified;
        bool bytes; // the exchange read the pager's own bytes
    };
    SIM_FAULTS wrong;
    wrong.wrong_byte = 40;
    const CASE CASES[] = {
        {{"read", "fleet"}, {}, 0, "read", "Success", "", true},
        {{"program", "fleet"}, {}, 0, "program", "Success", "", false},
        {{"program", "--verify", "fleet"}, {}, 0, "program", "Success", "yes", true},
        {{"program", "fleet", "--verify"},
         silent(),
         1,
         "program",
         "Port Not Responding",
         "no",
         false},
        {{"program", "fleet", "--verify"}, wrong, 4, "program", "Verify Error", "no", true},
        {{"read", "fleet"}, silent(), 1, "read", "Port Not Responding", "", false},
    };
    std::size_t n = 0;
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.args[0] + " " + c.result_text);
        pager().faults = c.faults;
        EXPECT_EQ(run(c.args), c.status) << err;
        std::vector<std::vector<std::string>> rows = logged();
        ASSERT_EQ(rows.size(), ++n);
        const std::vector<std::string> &f = rows.back();
        ASSERT_EQ(f.size(), std::size_t(LOG_COLUMNS));
        EXPECT_TRUE(std::regex_match(f[LOG_TIME],
                                     std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)")))
            << f[LOG_TIME];
        EXPECT_EQ(f[LOG_OPERATION], c.operation);
        EXPECT_EQ(f[LOG_RECORD], "fleet");
        EXPECT_EQ(f[LOG_RESULT], std::to_string(c.status));
        EXPECT_EQ(f[LOG_RESULT_TEXT], c.result_text);
        EXPECT_EQ(f[LOG_VERIFIED], c.verified);
        EXPECT_EQ(f[LOG_PAGER_BYTES], c.bytes ? hex_of(pager().memory, 104, 111) : "");
        // The sample pager: capcodes 1 to 4 on, 1234567 + 8k in frame 7.
        bool configured = c.status == 0 || std::string(c.operation) == "program";
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(f[LOG_CAPCODE_1 + i],
                      configured && i < 4 ? std::to_string(1234567 + 8 * i) : "")
                << i;
        EXPECT_EQ(f[LOG_FRAME], configured ? "7" : "");
        EXPECT_EQ(f[LOG_BAUD_RATE], configured ? "2400" : "");
        EXPECT_EQ(f[LOG_LOGIC], configured ? "NORMAL" : "");
        EXPECT_EQ(f[LOG_SERIAL], "");
        pager().faults = {};
    }
    std::string text = get("data/log.csv");
    EXPECT_EQ(text.rfind("time,operation,record,result,result_text,verified,pager_bytes,", 0), 0u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), long(n + 1));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), long(n + 1));
    for (const std::vector<std::string> &row : logged())
        EXPECT_EQ(std::count(row.begin(), row.end(), "12345"), 0) << "no security code in the log";
}

// A log that cannot be written is a warning that names what stands in its
// place; the exit status stays the exchange's and the record is read all
// the same. Nothing is written through a link, nor waits on a FIFO.
TEST_F(Log, LogThatCannotBeWrittenIsAWarning) {
    const struct {
        const char *what;
        void (*make)();
        const char *reason;
    } cases[] = {
        {"a folder", [] { mkdir("data/log.csv", 0777); }, "Is a directory"},
        {"a link to a log",
         [] {
             put("elsewhere.csv", "time\r\n");
             symlink("../elsewhere.csv", "data/log.csv");
         },
         "a link; the log is not written through links"},
        {"a link to nothing", [] { symlink("../nowhere.csv", "data/log.csv"); },
         "a link; the log is not written through links"},
        {"a FIFO that nobody reads", [] { mkfifo("data/log.csv", 0666); }, "not a regular file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("data");
        ASSERT_EQ(mkdir("data", 0777), 0);
        c.make();
        EXPECT_EQ(run({"read", "fleet"}), 0);
        EXPECT_TRUE(exists("data/fleet.dat"));
        EXPECT_NE(err.find(std::string("norvak: warning: data/log.csv could not be written (") +
                           c.reason + "); this read is not in the programming log\n"),
                  std::string::npos)
            << err;
    }
    EXPECT_EQ(get("elsewhere.csv"), "time\r\n") << "the log was written through the link";
    EXPECT_FALSE(exists("nowhere.csv"));
}

// norvak log: the lines that the options choose, as CSV to a file and as a
// table with escapes on a terminal.
TEST_F(Log, LogCommandChoosesLines) {
    EXPECT_EQ(run({"log"}), 66);
    EXPECT_EQ(err,
              "norvak: no programming log data/log.csv: no pager has been read or programmed\n");
    ASSERT_EQ(run({"read", "fleet"}), 0) << err;
    ASSERT_EQ(run({"read", "other"}), 0) << err;
    pager().faults.silent = true;
    ASSERT_EQ(run({"program", "fleet"}), 1) << err;
    pager().faults = {};
    // A line from another day, as a hand-edited log might hold.
    std::string log = get("data/log.csv");
    put("data/log.csv", log + "2001-01-01T00:00:00+00:00,read,fleet,0,Success,,,,,,,,,,,,\r\n");
    remove_register();
    struct CASE {
        std::vector<std::string> args;
        int status;
        std::vector<int> lines; // of the log after its header
    };
    const CASE CASES[] = {
        {{"log"}, 0, {1, 2, 3, 4}},
        {{"log", "--record", "fleet"}, 0, {1, 3, 4}},
        {{"log", "--record", "data/FLEET.dat"}, 0, {1, 3, 4}},
        {{"log", "--capcode", "1234575"}, 0, {1, 2, 3}},
        {{"log", "--capcode", "1234599"}, 0, {}},
        {{"log", "--since", "2002-01-01"}, 0, {1, 2, 3}},
        {{"log", "--since", "2001-01-01T00:00", "--record", "fleet"}, 0, {1, 3, 4}},
        {{"log", "--capcode", "2097152"}, 64, {}},
        {{"log", "--since", "yesterday"}, 64, {}},
        {{"log", "--record", "a/../b"}, 64, {}},
    };
    std::vector<std::string> lines;
    std::string text = get("data/log.csv");
    for (std::size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at + 2));
    ASSERT_EQ(lines.size(), 5u);
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.args.back());
        EXPECT_EQ(run(c.args), c.status) << err;
        if (c.status != 0) continue;
        std::string expected = lines[0];
        for (int l : c.lines)
            expected += lines[std::size_t(l)];
        EXPECT_EQ(out, expected);
    }

    put("data/log.csv",
        text + "2002-01-01T00:00:00+00:00,run,\"\x1b[2J\",0,Success,,,8,,,,,,0,1200,NORMAL,A1\r\n");
    remove_register();
    ASSERT_EQ(run_on_terminal({"log", "--since", "2002"}), 64);
    ASSERT_EQ(run_on_terminal({"log", "--capcode", "8"}), 0) << err;
    std::string shown = out;
    EXPECT_EQ(shown.find('\x1b'), std::string::npos);
    EXPECT_TRUE(std::regex_search(shown, std::regex("^Time +Operation +Record +Result +Verified "
                                                    "+Capcodes +Frame +Baud +Logic +Serial\r\n")))
        << shown;
    EXPECT_TRUE(
        std::regex_search(shown, std::regex("\n2002-01-01T00:00:00\\+00:00 +run +\\\\x1B\\[2J "
                                            "+Success +8 +0 +1200 +NORMAL +A1\r\n")))
        << shown;
}

// A log of hundreds of blocks, with lines of every kind among plain ones:
// --capcode 18 chooses the lines with 18 in a capcode column as atol reads
// it, however its field is quoted, and each comes as CSV with CR LF (quotes
// where a field needs them, and only there); every line of 17 fields or more
// comes without options. On a terminal the columns are as wide as the widest
// chosen cell, the last line's too.
TEST_F(Log, LinesOfALongLogComeAsTheyWouldFromTheWholeLog) {
    const std::string PLAIN = "2026-01-01T00:00:00+01:00,run,fleet,0,Success,yes,0000000000000000,"
                              "1234567,,,,,,7,2400,NORMAL,000123\r\n";
    const std::string BEFORE = "2026-01-02T10:00:00+01:00,run,fleet,0,Success,,,";
    const std::string AFTER = ",,,,,,2,1200,NORMAL,A1\r\n"; // capcodes 2 to 6 empty
    struct CASE {
        std::string line;
        bool chosen; // by --capcode 18
    };
    const CASE CASES[] = {
        {BEFORE + "18" + AFTER, true},
        {BEFORE + "118" + AFTER, false},
        {BEFORE + "0018" + AFTER, true},
        {BEFORE + " 18" + AFTER, true},
        {BEFORE + "+18x" + AFTER, true},
        {BEFORE + "1\"8\"" + AFTER, true}, // the quotes part its digits: 18
        {BEFORE + "\"18\"" + AFTER, true},
        {"2026-01-02T10:00:00+01:00,run,\"west,\r\nside \"\"B\"\"\",0,Success,,,18" + AFTER, true},
        {"2026-01-02T10:00:00+01:00,run,\"fleet\",0,Success,,,18" + AFTER, true},
        {BEFORE + "18" + AFTER.substr(0, AFTER.size() - 2) + "\n", true},
        {BEFORE + "18" + AFTER.substr(0, AFTER.size() - 2) + ",extra\r\n", true},
        {BEFORE + "18" + AFTER.substr(1), false}, // 16 fields
        {"\r\n", false},
        {"2026-01-02T10:00:18+01:00,run,18,0,Success,,,7" + AFTER.substr(0, AFTER.size() - 4) +
             "18\r\n",
         false},
    };
    std::string log = csv_line(std::vector<std::string>(LOG_HEADER, LOG_HEADER + LOG_COLUMNS));
    std::string chosen;
    for (int i = 0; i < 3000; ++i) {
        log += PLAIN;
        if (i % 211 != 0) continue;
        const CASE &c = CASES[std::size_t(i / 211) % std::size(CASES)];
        log += c.line;
        if (c.chosen) chosen += csv_line(csv_rows(c.line).at(0));
    }
    // The last line, without a line end, names a long record.
    std::string last = "2026-01-03T10:00:00+01:00,run,a-record-name-of-some-length,0,Success,,,18" +
                       AFTER.substr(0, AFTER.size() - 2);
    log += last;
    chosen += last + "\r\n";
    put("data/log.csv", log);

    std::string header = log.substr(0, log.find('\n') + 1);
    ASSERT_EQ(run({"log", "--capcode", "18"}), 0) << err;
    EXPECT_EQ(out, header + chosen);
    std::string every = header;
    std::vector<std::vector<std::string>> rows = csv_rows(log);
    for (std::size_t r = 1; r < rows.size(); ++r)
        if (rows[r].size() >= std::size_t(LOG_COLUMNS)) every += csv_line(rows[r]);
    ASSERT_EQ(run({"log"}), 0) << err;
    EXPECT_EQ(out, every);

    ASSERT_EQ(run_on_terminal({"log", "--capcode", "18"}), 0) << err;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'),
              std::count(chosen.begin(), chosen.end(), '\n'));
    EXPECT_TRUE(std::regex_search(
        out, std::regex("^Time +Operation +Record {" + std::to_string(28 + 2 - 6) + "}Result ")))
        << out.substr(0, 200);
}

} // namespace
