// Labels sent to a private printing service (tests/support/cups_server.h):
// what the printer's device receives, and what the operator is told when a
// label does not print.
#include "print/cairo_library.h"
#include "print/cups_library.h"
#include "print/print_queue.h"
#include "tests/support/cups_server.h"
#include "tests/support/hand_clock.h"
#include "tests/support/pdf_page.h"

#include <gtest/gtest.h>

#include <cups/cups.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

namespace {

// How long a label may take to print in these tests. Every answer but the
// one that waits it out comes long before it: a test that sees half of it
// pass has found a call that waits when it should tell.
constexpr int WAIT = 30;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string every_byte() {
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += char(i);
    for (int i = 255; i >= 0; --i)
        bytes += char(i);
    return bytes;
}

// A label in a label printer's command language: STX commands, ESC
// sequences, CR LF line ends and a form feed at the end.
const std::string COMMANDS = std::string("\x02L\r\nD11\r\nH14\r\n") +
                             "1911A1801000100CAPCODE 1234567\r\n" + "\x1b@\x1b!\x08" +
                             std::string("\x00\x1b\x02\x03", 4) + "E\r\n\x0c";

std::string bytes_of(size_t size) {
    std::string bytes;
    for (size_t i = 0; bytes.size() < size; ++i)
        bytes += i % 7 == 0 ? std::string("\0\r\n\x0c", 4) : std::string(1, char(i * 37));
    bytes.resize(size);
    return bytes;
}

TEST(PrintQueue, LabelBytesArriveWhole) {
    CUPS_SERVER cups;
    ASSERT_TRUE(cups.start({TEST_QUEUE("labels")}));
    const struct {
        const char *what;
        std::string bytes;
    } labels[] = {
        {"every byte value", every_byte()},
        {"printer commands", COMMANDS},
        {"a few KB with NULs and line ends", bytes_of(5000)},
        {"more than one write to the service", bytes_of(200 * 1024 + 3)},
    };
    int last_job = 0;
    for (const auto &label : labels) {
        SCOPED_TRACE(label.what);
        PRINT_JOB_OUTCOME outcome = print_raw_job("labels", "pager label", label.bytes, WAIT);
        EXPECT_TRUE(outcome.printed) << outcome.problem << "\n" << cups.log();
        EXPECT_EQ(outcome.problem, "");
        EXPECT_EQ(outcome.queue, "labels");
        EXPECT_GT(outcome.job, last_job);
        last_job = outcome.job;
        std::optional<std::string> received = cups.take("labels");
        ASSERT_TRUE(received) << cups.log();
        EXPECT_EQ(received->size(), label.bytes.size());
        EXPECT_TRUE(*received == label.bytes);
    }
}

// The service refuses a job without a document only once the job is made;
// an empty label is told before that.
TEST(PrintQueue, EmptyLabelMakesNoJob) {
    CUPS_SERVER cups;
    ASSERT_TRUE(cups.start({TEST_QUEUE("labels")}));
    PRINT_JOB_OUTCOME outcome = print_raw_job("labels", "pager label", "", WAIT);
    EXPECT_FALSE(outcome.printed);
    EXPECT_EQ(outcome.problem, "the label is empty; nothing was sent");
    EXPECT_EQ(outcome.job, 0);
    EXPECT_FALSE(cups.take("labels", 1));
}

TEST(PrintQueue, NoQueueNamedGoesToTheDefaultQueue) {
    CUPS_SERVER cups;
    ASSERT_TRUE(cups.start({TEST_QUEUE("other"), TEST_QUEUE("labels").as_default()}));
    for (const char *queue : {static_cast<const char *>(nullptr), ""}) {
        SCOPED_TRACE(queue ? "empty queue name" : "no queue name");
        PRINT_JOB_OUTCOME outcome = print_raw_job(queue, "pager label", COMMANDS, WAIT);
        EXPECT_TRUE(outcome.printed) << outcome.problem << "\n" << cups.log();
        EXPECT_EQ(outcome.queue, "labels");
        EXPECT_GT(outcome.job, 0);
        EXPECT_EQ(cups.take("labels"), COMMANDS);
    }
    EXPECT_FALSE(std::filesystem::exists(cups.device_file("other")));
}

TEST(PrintQueue, NoQueueNamedAndNoDefaultQueue) {
    CUPS_SERVER cups;
    ASSERT_TRUE(cups.start({TEST_QUEUE("labels")}));
    PRINT_JOB_OUTCOME outcome = print_raw_job(nullptr, "pager label", COMMANDS, WAIT);
    EXPECT_FALSE(outcome.printed);
    EXPECT_EQ(outcome.problem, "there is no default print queue");
    EXPECT_EQ(outcome.queue, "");
    EXPECT_EQ(outcome.job, 0);
}

// A queue that cannot take the label is told before a job is made: no label
// waits in it to come out later, when the operator has printed it again.
TEST(PrintQueue, QueueThatCannotPrintIsToldAtOnceAndKeepsNoJob) {
    CUPS_SERVER cups;
    ASSERT_TRUE(cups.start({
        TEST_QUEUE("labels"),
        TEST_QUEUE("empty").stopped_with("Out of labels"),
        TEST_QUEUE("paused").stopped_with(""),
        TEST_QUEUE("closed").rejecting_with("Closed for the night"),
    }));
    const struct {
        const char *queue, *problem;
    } cases[] = {
        {"labels2", "no print queue named labels2"},
        {"empty", "queue empty is stopped: Out of labels"},
        {"paused", "queue paused is stopped: paused"},
        {"closed", "queue closed is not accepting jobs: Closed for the night"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.queue);
        auto start = std::chrono::steady_clock::now();
        PRINT_JOB_OUTCOME outcome = print_raw_job(c.queue, "pager label", COMMANDS, WAIT);
        EXPECT_LT(seconds_since(start), WAIT / 2);
        EXPECT_FALSE(outcome.printed);
        EXPECT_EQ(outcome.problem, c.problem);
        EXPECT_EQ(outcome.queue, c.queue);
        EXPECT_EQ(outcome.job, 0);
    }
}

// A local socket at path that takes no connections: bound, never listening.
void socket_nobody_listens_on(const std::string &path) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    close(fd);
}

TEST(PrintQueue, ServiceThatIsNotRunningIsToldAtOnce) {
    WORK_FOLDER work;
    work.enter();
    std::string refusing = (work.folder / "cups.sock").string();
    socket_nobody_listens_on(refusing);
    const struct {
        std::string server;
        const char *problem;
    } cases[] = {
        {refusing, "the printing service cannot be reached (Connection refused)"},
        {(work.folder / "gone.sock").string(),
         "the printing service cannot be reached (No such file or directory)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.server);
        ENV_SETTING server("CUPS_SERVER", c.server);
        auto start = std::chrono::steady_clock::now();
        PRINT_JOB_OUTCOME outcome = print_raw_job("labels", "pager label", COMMANDS, WAIT);
        EXPECT_LT(seconds_since(start), WAIT / 2);
        EXPECT_FALSE(outcome.printed);
        EXPECT_EQ(outcome.problem, c.problem);
        EXPECT_EQ(outcome.queue, "labels");
        EXPECT_EQ(outcome.job, 0);
    }
    work.leave();
}

// A printer that cannot be written to fails the job; what the service does
// next is the queue's error policy, and each is told at once in the words of
// the printer's failure, with where the label is now.
TEST(PrintQueue, JobThatFailsAtThePrinterIsToldAtOnce) {
    CUPS_SERVER cups;
    // A printer in a folder that is not there.
    std::string nowhere = "nowhere/label.out";
    ASSERT_TRUE(cups.start({
        TEST_QUEUE("aborts").device_at(nowhere, "abort-job"),
        TEST_QUEUE("retries").device_at(nowhere, "retry-job"),
        TEST_QUEUE("stops").device_at(nowhere, "stop-printer"),
    }));
    const struct {
        const char *queue, *before, *after;
    } cases[] = {
        {"aborts", "job N on aborts was aborted: ", ""},
        {"retries", "job N on retries is held: ", "; it stays in the queue"},
        {"stops", "queue stops is stopped: ", "; job N stays in the queue"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.queue);
        auto start = std::chrono::steady_clock::now();
        PRINT_JOB_OUTCOME outcome = print_raw_job(c.queue, "pager label", COMMANDS, WAIT);
        EXPECT_LT(seconds_since(start), WAIT / 2);
        EXPECT_FALSE(outcome.printed);
        EXPECT_GT(outcome.job, 0);
        EXPECT_EQ(outcome.queue, c.queue);
        std::string expected =
            std::string(c.before) + "cannot write " + cups.path() + "/" + nowhere + c.after;
        for (size_t at; (at = expected.find("job N")) != std::string::npos;)
            expected.replace(at, 5, "job " + std::to_string(outcome.job));
        EXPECT_EQ(outcome.problem, expected) << cups.log();
    }
}

// A printer that takes the label but does not finish it within the wait:
// the call gives up and says the label is still queued, and it is: the
// label comes out when the printer goes on.
TEST(PrintQueue, JobNotPrintedWithinTheWaitStaysQueued) {
    CUPS_SERVER cups;
    ASSERT_TRUE(cups.start({TEST_QUEUE("slow")}));
    ASSERT_TRUE(cups.stall("slow"));
    auto start = std::chrono::steady_clock::now();
    PRINT_JOB_OUTCOME outcome = print_raw_job("slow", "pager label", COMMANDS, 1);
    EXPECT_GE(seconds_since(start), 1.0);
    EXPECT_LT(seconds_since(start), WAIT / 2);
    EXPECT_FALSE(outcome.printed);
    EXPECT_GT(outcome.job, 0);
    EXPECT_EQ(outcome.problem, "job " + std::to_string(outcome.job) +
                                   " on slow is not printed after 1 s; it stays in the queue")
        << cups.log();
    EXPECT_EQ(cups.read_stalled("slow"), COMMANDS);
}

// A job that never completes is given up once the wait is over, by the
// clock that it is followed on, and not later: the hand clock moves only by
// the sleeps between the looks at the job.
TEST(PrintQueue, JobNotPrintedIsGivenUpWhenTheWaitIsOver) {
    CUPS_SERVER cups;
    ASSERT_TRUE(cups.start({TEST_QUEUE("slow")}));
    ASSERT_TRUE(cups.stall("slow"));
    const int wait = 10;
    hand_clock::start();
    const timespec from = hand_clock::now;
    PRINT_JOB_OUTCOME outcome = print_raw_job("slow", "pager label", COMMANDS, wait);
    double waited = hand_clock::stop(from);
    EXPECT_FALSE(outcome.printed);
    EXPECT_GT(outcome.job, 0);
    EXPECT_GE(waited, wait);
    EXPECT_LT(waited, wait + 1) << "the job was followed past its wait";
    EXPECT_EQ(outcome.problem, "job " + std::to_string(outcome.job) +
                                   " on slow is not printed after 10 s; it stays in the queue")
        << cups.log();
    EXPECT_EQ(cups.read_stalled("slow"), COMMANDS);
}

// The printing service's library is loaded when a label goes to a queue. One
// that cannot be loaded, or is not the library the program knows, is that
// label's problem: nothing is sent, and the next label, once the library is
// there, prints as ever.
TEST(PrintQueue, LibraryThatCannotBeLoadedIsTheLabelsProblem) {
    CUPS_SERVER cups;
    ASSERT_TRUE(cups.start({TEST_QUEUE("labels")}));
    const struct {
        const char *library, *why;
    } cases[] = {
        {"libcups-not-here.so.2", "cannot open shared object file"},
        {"libc.so.6", "undefined symbol: cups"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.library);
        set_cups_library_name_for_tests(c.library);
        PRINT_JOB_OUTCOME outcome = print_raw_job("labels", "pager label", COMMANDS, WAIT);
        EXPECT_FALSE(outcome.printed);
        EXPECT_EQ(outcome.job, 0);
        EXPECT_EQ(outcome.queue, "labels");
        std::string told =
            "the printing service's library " + std::string(c.library) + " cannot be loaded: ";
        EXPECT_EQ(outcome.problem.rfind(told, 0), 0u) << outcome.problem;
        EXPECT_NE(outcome.problem.find(c.why, told.size()), std::string::npos) << outcome.problem;
    }
    EXPECT_FALSE(cups.take("labels", 1)) << "a label went out without the library";

    set_cups_library_name_for_tests(nullptr);
    PRINT_JOB_OUTCOME outcome = print_raw_job("labels", "pager label", COMMANDS, WAIT);
    EXPECT_TRUE(outcome.printed) << outcome.problem << "\n" << cups.log();
    EXPECT_EQ(cups.take("labels"), COMMANDS);
}

// The jobs of queue that the service knows, finished or not.
std::vector<cups_job_t> jobs_of(const char *queue) {
    cupsSetServer(nullptr); // the one the environment names now
    cups_job_t *jobs = nullptr;
    int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue, 0, CUPS_WHICHJOBS_ALL);
    std::vector<cups_job_t> all(jobs, jobs + std::max(count, 0));
    cupsFreeJobs(count, jobs);
    return all;
}

// A label that does not all reach the service (this one takes no request
// over 64 KiB, and the label is a megabyte) is cancelled: no job waits in
// the queue to print half a label later.
TEST(PrintQueue, LabelNotAllSentIsCancelled) {
    CUPS_SERVER cups;
    ASSERT_TRUE(cups.start({TEST_QUEUE("labels")}, {"LimitRequestBody 65536"}));
    PRINT_JOB_OUTCOME outcome = print_raw_job("labels", "pager label", bytes_of(1 << 20), WAIT);
    EXPECT_FALSE(outcome.printed);
    EXPECT_EQ(outcome.job, 0);
    EXPECT_EQ(outcome.problem.rfind("job ", 0), 0u) << outcome.problem;
    EXPECT_NE(outcome.problem.find(" on labels could not be sent: "), std::string::npos)
        << outcome.problem;
    std::vector<cups_job_t> jobs = jobs_of("labels");
    ASSERT_EQ(jobs.size(), 1u) << cups.log();
    EXPECT_EQ(jobs[0].state, IPP_JSTATE_CANCELED) << "the half-sent job is left in the queue";
    EXPECT_FALSE(cups.take("labels", 1));
}

// A label both ways: a label printer's commands, and its page.
QUEUE_LABEL both_ways() {
    QUEUE_LABEL label;
    label.raw = COMMANDS;
    label.page.lines = {"Record     hospital", "Capcode 1  1300016  A* B  C  D"};
    label.page.bar_code = "1300016";
    label.page.width_mm = 101.6;
    label.page.height_mm = 76.2;
    return label;
}

// A printer that the service drives gets the label as a PDF page, whose bar
// code scans; a raw queue of the same service gets the label printer's
// bytes. The kind of queue is the service's word, asked every time.
TEST(PrintQueue, QueueWithADriverGetsThePageAndARawQueueTheBytes) {
    CUPS_SERVER cups;
    ASSERT_TRUE(cups.start(
        {TEST_QUEUE("labels"), TEST_QUEUE("office").with_driver_for("application/pdf")}));
    for (const char *queue : {"office", "labels", "office"}) {
        SCOPED_TRACE(queue);
        bool driven = std::string(queue) == "office";
        PRINT_JOB_OUTCOME outcome = print_label_job(queue, "pager label", both_ways(), WAIT);
        EXPECT_TRUE(outcome.printed) << outcome.problem << "\n" << cups.log();
        EXPECT_EQ(outcome.as_pdf, driven);
        EXPECT_GT(outcome.job, 0);
        std::optional<std::string> received = cups.take(queue);
        ASSERT_TRUE(received) << cups.log();
        if (!driven) {
            EXPECT_TRUE(*received == COMMANDS);
            continue;
        }
        EXPECT_EQ(received->rfind("%PDF-", 0), 0u);
        PDF_PAGE_READ page = read_pdf_page(*received);
        ASSERT_EQ(page.problem, "");
        EXPECT_EQ(page.bar_codes, std::vector<std::string>{"1300016"});
    }
    // The raw path as it was: bytes as they are, whatever the queue.
    PRINT_JOB_OUTCOME outcome = print_raw_job("office", "pager label", COMMANDS, WAIT);
    EXPECT_TRUE(outcome.printed) << outcome.problem;
    EXPECT_FALSE(outcome.as_pdf);
    EXPECT_EQ(cups.take("office"), COMMANDS);
}

// A queue with a driver that takes no PDF, or a page that cannot be drawn,
// is told before a job is made: nothing waits in the queue.
TEST(PrintQueue, PageThatCannotGoToTheQueueMakesNoJob) {
    CUPS_SERVER cups;
    ASSERT_TRUE(cups.start({TEST_QUEUE("office").with_driver_for("application/pdf"),
                            TEST_QUEUE("postscript").with_driver_for("application/postscript")}));
    PRINT_JOB_OUTCOME outcome = print_label_job("postscript", "pager label", both_ways(), WAIT);
    EXPECT_FALSE(outcome.printed);
    EXPECT_EQ(outcome.problem,
              "queue postscript has a driver that takes no PDF page; the label is not sent")
        << cups.log();
    EXPECT_EQ(outcome.job, 0);

    set_cairo_library_name_for_tests("libcairo-not-here.so.2");
    outcome = print_label_job("office", "pager label", both_ways(), WAIT);
    set_cairo_library_name_for_tests(nullptr);
    EXPECT_FALSE(outcome.printed);
    EXPECT_EQ(
        outcome.problem.rfind("the drawing library libcairo-not-here.so.2 cannot be loaded: ", 0),
        0u)
        << outcome.problem;
    EXPECT_EQ(outcome.job, 0);
    for (const char *queue : {"office", "postscript"})
        EXPECT_TRUE(jobs_of(queue).empty()) << queue;
}

} // namespace
