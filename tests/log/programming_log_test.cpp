// The programming log, data\log.csv: its lines as CSV that reads back as
// it was written, and programs that append to it at once.
#include "log/programming_log.h"
#include "tests/support/temp_folder.h"

#include <sys/wait.h>
#include <unistd.h>

#include <map>

namespace {

// Programs that append at once never mix their lines, and only one of them
// writes the header of the new log.
class LogAppend : public ::testing::Test, protected WORK_FOLDER {
  protected:
    void SetUp() override { enter(); }
    void TearDown() override { leave(); }
};

TEST_F(LogAppend, ProgramsAppendingAtOnceNeverMixTheirLines) {
    const int PROGRAMS = 4, LINES = 200;
    std::vector<pid_t> children;
    for (int p = 0; p < PROGRAMS; ++p) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::string name = "program" + std::to_string(p);
            LOG_ENTRY entry;
            entry.operation = "program";
            entry.record = name.c_str();
            int failed = 0;
            for (int i = 0; i < LINES; ++i)
                failed += append_log(entry) != 0;
            _exit(failed ? 1 : 0);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::vector<std::vector<std::string>> rows = csv_rows(get("data/log.csv"));
    ASSERT_EQ(rows.size(), std::size_t(PROGRAMS * LINES + 1));
    EXPECT_EQ(rows[0][0], "time");
    std::map<std::string, int> lines_of;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        ASSERT_EQ(rows[r].size(), std::size_t(LOG_COLUMNS)) << r;
        ++lines_of[rows[r][LOG_RECORD]];
    }
    for (int p = 0; p < PROGRAMS; ++p)
        EXPECT_EQ(lines_of["program" + std::to_string(p)], LINES);
}

// Fields holding commas, quotes and line ends are quoted, quotes doubled,
// and read back as they were; a name in code page 437 is UTF-8 in the log.
TEST(LogLine, QuotesWhatNeedsItAndReadsItBack) {
    struct CASE {
        std::string field, csv;
    };
    const CASE CASES[] = {
        {"plain", "plain"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\""},
        {"", ""},
    };
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.field);
        std::string line = csv_line({"x", c.field, "y"});
        EXPECT_EQ(line, "x," + c.csv + ",y\r\n");
        std::vector<std::vector<std::string>> rows = csv_rows(line + line);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[1], (std::vector<std::string>{"x", c.field, "y"}));
    }
    LOG_ENTRY entry;
    entry.operation = "read";
    entry.record = "gr\x81n\\\x9B";
    EXPECT_EQ(log_fields(entry, "t")[LOG_RECORD], "gr\xC3\xBCn\\\xC2\xA2");
}

} // namespace
