// The programming log, data\log.csv: its lines as CSV that reads back as
// it was written, and programs that append to it at once, through the
// register that holds its entries.
#include "register/register_log.h"
#include "tests/support/temp_folder.h"

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

// ftruncate as the file system makes it, or refused as on a log that can
// only grow (a file the shop made append-only).
bool truncate_refused = false;
extern "C" int ftruncate(int fd, off_t length) noexcept {
    if (truncate_refused) {
        errno = EPERM;
        return -1;
    }
    return int(syscall(SYS_ftruncate, fd, length));
}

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

// A full disk that takes only part of a line of the CSV copy (a file size
// limit in a child here, as in tests/files, once its entry is in the
// register) leaves nothing for the next line to be glued to: the part is
// taken back, or, on a copy that can only grow, the copy is written again
// whole from the register and the one found is kept beside it. The entry
// the disk refused is caught up at the next one: every line reads back
// whole, with the log's columns, in order.
TEST_F(LogAppend, ALineThatAFullDiskCutOffTearsNoOtherLine) {
    LOG_ENTRY first;
    first.operation = "read";
    first.record = "unit,7";
    LOG_ENTRY cut;
    cut.operation = "label";
    cut.record = "unit,7";
    cut.note = "not printed: LPT1: queue \"labels\" is stopped, out of labels";
    LOG_ENTRY later;
    later.operation = "program";
    later.record = "later";
    const std::string line = csv_line(log_fields(cut, "2024-05-01T14:23:05+02:00"));
    const std::size_t in_quotes = line.find("\"not printed") + 8;
    const struct {
        const char *where;
        bool first_line; // the log is new: the header goes out with the line
        std::size_t room;
        bool truncate_refused;
    } cases[] = {
        {"in the header of a new log", true, 10, false},
        {"after the first byte", false, 1, false},
        {"inside a quoted field", false, in_quotes, false},
        {"between CR and LF", false, line.size() - 1, false},
        {"in the header of a new log, append-only", true, 10, true},
        {"after the first byte, append-only", false, 1, true},
        {"inside a quoted field, append-only", false, in_quotes, true},
        {"between CR and LF, append-only", false, line.size() - 1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        std::filesystem::remove_all("data");
        if (!c.first_line) {
            ASSERT_EQ(append_log(first), 0);
        }
        const std::string before = get("data/log.csv");
        truncate_refused = c.truncate_refused;
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::string why;
            if (register_entry(cut, why) <= 0) _exit(101);
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{before.size() + c.room, before.size() + c.room};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(100);
            _exit(update_log_copy(why) == 0 ? 0 : 1);
        }
        truncate_refused = false;
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_NE(WEXITSTATUS(status), 100) << "no file size limit here";
        ASSERT_NE(WEXITSTATUS(status), 101) << "the register did not take the entry";
        EXPECT_EQ(WEXITSTATUS(status), 1) << "a line a full disk cut off counted as written";
        const std::string found = get("data/log.csv");
        if (!c.truncate_refused) {
            EXPECT_EQ(found, before) << "the part stayed";
        }

        ASSERT_EQ(append_log(later), 0);
        std::vector<std::vector<std::string>> rows = csv_rows(get("data/log.csv"));
        ASSERT_GE(rows.size(), c.first_line ? 3u : 4u) << get("data/log.csv");
        EXPECT_EQ(rows.front(), std::vector<std::string>(LOG_HEADER, LOG_HEADER + LOG_COLUMNS));
        if (!c.first_line) {
            ASSERT_EQ(rows[1].size(), std::size_t(LOG_COLUMNS));
            EXPECT_EQ(rows[1][LOG_RECORD], "unit,7");
            EXPECT_EQ(rows[1][LOG_OPERATION], "read");
        }
        // The cut line caught up whole, no torn part among the lines.
        EXPECT_EQ(rows.size(), c.first_line ? 3u : 4u) << get("data/log.csv");
        const std::vector<std::string> &caught_up = rows[rows.size() - 2];
        ASSERT_EQ(caught_up.size(), std::size_t(LOG_COLUMNS)) << get("data/log.csv");
        EXPECT_EQ(caught_up[LOG_OPERATION], "label");
        EXPECT_EQ(caught_up[LOG_RESULT_TEXT], cut.note);
        ASSERT_EQ(rows.back().size(), std::size_t(LOG_COLUMNS)) << get("data/log.csv");
        EXPECT_EQ(rows.back()[LOG_OPERATION], "program");
        EXPECT_EQ(rows.back()[LOG_RECORD], "later");
        // The copy that could only grow is kept as it was found, its torn
        // part and all.
        if (c.truncate_refused) {
            EXPECT_GT(found.size(), before.size());
            EXPECT_EQ(get("data/log.csv.old"), found);
        } else {
            EXPECT_FALSE(exists("data/log.csv.old"));
        }
    }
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
