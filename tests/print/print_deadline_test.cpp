// The label's wait is the whole label's: a printing service that answers
// late, whole answers or piece by piece, holds the operator no longer than
// the wait in all, and is told as giving no answer within it.
//
// The service here is the test's own, on a local socket in this process,
// served from the connection's polls on the hand clock
// (tests/support/hand_clock.h): "20 s late" passes in microseconds, and the
// seconds a label took are those of the clock it is followed on, whatever
// the machine's load.
#include "print/print_queue.h"
#include "tests/support/hand_clock.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cups/cups.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int WAIT = 30;
constexpr int64_t SECOND = 1000000000;
constexpr int JOB = 7;

// How the service answers.
struct MANNER {
    double delay = 0;          // seconds before each piece of an answer
    std::size_t piece = 0;     // bytes a piece; 0: each answer whole
    bool silent = false;       // it never answers at all
    bool job_completes = true; // the job it makes is printed at once
    double printed_after = 0;  // or that many seconds after it is made
    // The queue stops once the job is made, and the job does not say so.
    bool stops_under_the_job = false;
};

// An IPP message as bytes.
std::string ipp_bytes(ipp_t *ipp) {
    std::string bytes;
    ippSetState(ipp, IPP_STATE_IDLE);
    ippWriteIO(
        &bytes,
        [](void *to, ipp_uchar_t *buffer, size_t size) {
            static_cast<std::string *>(to)->append(reinterpret_cast<char *>(buffer), size);
            return ssize_t(size);
        },
        1, nullptr, ipp);
    return bytes;
}

// The answer to operation op, as a queue named labels that takes jobs
// answers it: idle, or stopped; its job printed, or not yet.
std::string http_answer(int op, int request_id, bool printed, bool stopped) {
    ipp_t *answer = ippNew();
    ippSetStatusCode(answer, IPP_STATUS_OK);
    ippSetRequestId(answer, request_id);
    ippAddString(answer, IPP_TAG_OPERATION, IPP_TAG_CHARSET, "attributes-charset", nullptr,
                 "utf-8");
    ippAddString(answer, IPP_TAG_OPERATION, IPP_TAG_LANGUAGE, "attributes-natural-language",
                 nullptr, "en");
    switch (op) {
    case IPP_OP_GET_PRINTER_ATTRIBUTES:
    case IPP_OP_CUPS_GET_DEFAULT:
        ippAddString(answer, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, "labels");
        ippAddInteger(answer, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state",
                      stopped ? IPP_PSTATE_STOPPED : IPP_PSTATE_IDLE);
        if (stopped)
            ippAddString(answer, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-state-message", nullptr,
                         "Out of labels");
        ippAddString(answer, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "printer-state-reasons", nullptr,
                     "none");
        ippAddBoolean(answer, IPP_TAG_PRINTER, "printer-is-accepting-jobs", 1);
        break;
    case IPP_OP_CREATE_JOB:
    case IPP_OP_SEND_DOCUMENT:
    case IPP_OP_GET_JOB_ATTRIBUTES:
        ippAddInteger(answer, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", JOB);
        ippAddInteger(answer, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state",
                      op == IPP_OP_GET_JOB_ATTRIBUTES && printed ? IPP_JSTATE_COMPLETED
                                                                 : IPP_JSTATE_PROCESSING);
        break;
    default: break;
    }
    std::string body = ipp_bytes(answer);
    ippDelete(answer);
    return "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string lower(std::string text) {
    for (char &c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The body of the HTTP request at the start of in, once it is all there
// (by its length, or chunk by chunk to the last); how many bytes of in it
// took go to used.
bool whole_request(const std::string &in, std::string &body, std::size_t &used) {
    std::size_t head_end = in.find("\r\n\r\n");
    if (head_end == std::string::npos) return false;
    std::string head = lower(in.substr(0, head_end));
    std::size_t at = head_end + 4;
    body.clear();
    if (head.find("transfer-encoding: chunked") == std::string::npos) {
        std::size_t length_at = head.find("content-length:");
        std::size_t length = length_at == std::string::npos
                                 ? 0
                                 : std::strtoul(head.c_str() + length_at + 15, nullptr, 10);
        if (in.size() < at + length) return false;
        body = in.substr(at, length);
        used = at + length;
        return true;
    }
    for (;;) {
        std::size_t line_end = in.find("\r\n", at);
        if (line_end == std::string::npos) return false;
        std::size_t size = std::strtoul(in.c_str() + at, nullptr, 16);
        at = line_end + 2;
        if (size == 0) {
            if (in.compare(at, 2, "\r\n") != 0) return false;
            used = at + 2;
            return true;
        }
        if (in.size() < at + size + 2) return false;
        body += in.substr(at, size);
        at += size + 2;
    }
}

// A printing service on a local socket that answers in its MANNER.
class LATE_SERVICE : public hand_clock::HAND_SERVED {
  public:
    std::vector<int> operations; // the operations asked, in order

    LATE_SERVICE(const std::string &path, MANNER how) : manner(how) {
        listener = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        EXPECT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        EXPECT_EQ(listen(listener, 8), 0);
    }
    ~LATE_SERVICE() override {
        stop();
        for (const CONNECTION &c : connections)
            close(c.fd);
        close(listener);
    }

    // Serves on the real clock from a thread of its own, until stop.
    void serve_on_a_thread() {
        server = std::thread([this] {
            while (!stopping) {
                serve();
                std::vector<pollfd> fds{{listener, POLLIN, 0}};
                for (const CONNECTION &c : connections)
                    fds.push_back({c.fd, POLLIN, 0});
                int64_t next_ns = 0;
                int wait_ms = 10;
                if (next(next_ns))
                    wait_ms = int(std::clamp<int64_t>((next_ns - hand_clock::now_ns()) / 1000000, 0,
                                                      wait_ms));
                hand_clock::real_poll(fds.data(), fds.size(), wait_ms);
            }
        });
    }
    void stop() {
        stopping = true;
        if (server.joinable()) server.join();
    }
    // Bytes of answers that were due to go but have not gone yet.
    std::size_t unsent() const {
        std::size_t bytes = 0;
        for (const CONNECTION &c : connections)
            for (const PIECE &p : c.pieces)
                bytes += p.bytes.size();
        return bytes;
    }

    void serve() override {
        for (int fd; (fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;)
            connections.push_back({fd, "", {}, false});
        const int64_t now = hand_clock::now_ns();
        for (CONNECTION &c : connections) {
            char block[65536];
            for (ssize_t n; (n = recv(c.fd, block, sizeof block, 0)) > 0;)
                c.in.append(block, std::size_t(n));
            std::string body;
            std::size_t used = 0;
            while (whole_request(c.in, body, used)) {
                c.in.erase(0, used);
                c.told_to_go_on = false;
                if (body.size() < 8) continue;
                const auto *b = reinterpret_cast<const unsigned char *>(body.data());
                int op = b[2] << 8 | b[3];
                int request_id = int(unsigned(b[4]) << 24 | b[5] << 16 | b[6] << 8 | b[7]);
                operations.push_back(op);
                if (manner.silent) continue;
                if (op == IPP_OP_CREATE_JOB && job_made < 0) job_made = now;
                bool made = job_made >= 0;
                bool printed = made && manner.job_completes &&
                               now >= job_made + int64_t(manner.printed_after * double(SECOND));
                std::string answer =
                    http_answer(op, request_id, printed, made && manner.stops_under_the_job);
                std::size_t size = manner.piece ? manner.piece : answer.size();
                int64_t due = now;
                for (std::size_t at = 0; at < answer.size(); at += size) {
                    due += int64_t(manner.delay * double(SECOND));
                    c.pieces.push_back({due, answer.substr(at, size)});
                }
            }
            // A request that waits to be told to go on before its body (a
            // document's) is told at once, as the printing service tells it.
            std::size_t head_end = c.in.find("\r\n\r\n");
            if (!manner.silent && !c.told_to_go_on && head_end != std::string::npos &&
                lower(c.in.substr(0, head_end)).find("expect: 100-continue") != std::string::npos) {
                c.pieces.push_back({now, "HTTP/1.1 100 Continue\r\n\r\n"});
                c.told_to_go_on = true;
            }
            while (!c.pieces.empty() && c.pieces.front().due <= now) {
                const std::string &bytes = c.pieces.front().bytes;
                ssize_t n = send(c.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n <= 0) break;
                if (std::size_t(n) < bytes.size()) {
                    c.pieces.front().bytes.erase(0, std::size_t(n));
                    break;
                }
                c.pieces.erase(c.pieces.begin());
            }
        }
    }
    bool next(int64_t &when_ns) override {
        bool any = false;
        for (const CONNECTION &c : connections)
            if (!c.pieces.empty() && (!any || c.pieces.front().due < when_ns)) {
                when_ns = c.pieces.front().due;
                any = true;
            }
        return any;
    }

  private:
    struct PIECE {
        int64_t due;
        std::string bytes;
    };
    struct CONNECTION {
        int fd;
        std::string in;
        std::vector<PIECE> pieces;
        bool told_to_go_on; // the request at the start of in
    };
    MANNER manner;
    int64_t job_made = -1; // when, on the clock of the polls
    int listener = -1;
    std::vector<CONNECTION> connections;
    std::thread server;
    std::atomic<bool> stopping{false};
};

class LabelDeadline : public ::testing::Test, protected WORK_FOLDER {
  protected:
    void SetUp() override { enter(); }
    void TearDown() override {
        hand_clock::served = nullptr;
        hand_clock::on = false;
        unsetenv("CUPS_SERVER");
        leave();
    }
    std::string socket_path() const { return (folder / "cups.sock").string(); }
    // A label to queue labels of service, served on the hand clock: the
    // seconds it took on that clock.
    double label_on_the_hand_clock(LATE_SERVICE &service, PRINT_JOB_OUTCOME &outcome) {
        setenv("CUPS_SERVER", socket_path().c_str(), 1);
        hand_clock::served = &service;
        hand_clock::start();
        const timespec from = hand_clock::now;
        outcome = print_raw_job("labels", "pager label", "LABEL\f", WAIT);
        double waited = hand_clock::stop(from);
        hand_clock::served = nullptr;
        return waited;
    }
};

// However late the service answers, and in however many pieces, the label
// is done with when its wait is over, and not before: a service that
// answers nothing, or too late, is told so, with what was asked of it.
TEST_F(LabelDeadline, TheWaitIsTheWholeLabels) {
    const struct {
        const char *what;
        MANNER manner;
        const char *problem;
        bool printed;
    } cases[] = {
        {"never answers",
         {0, 0, true, true},
         "queue labels cannot be asked: no answer within 30 s",
         false},
        {"every piece of an answer 20 s late",
         {20, 16, false, true},
         "queue labels cannot be asked: no answer within 30 s",
         false},
        {"every answer 20 s late",
         {20, 0, false, true},
         "queue labels did not take the job: no answer within 30 s",
         false},
        {"every answer 12 s late",
         {12, 0, false, true},
         "job 7 on labels could not be sent: no answer within 30 s",
         false},
        {"at once, and the job is never printed",
         {0, 0, false, false},
         "job 7 on labels is not printed after 30 s; it stays in the queue",
         false},
        {"at once, and the job is printed", {0, 0, false, true}, "", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(socket_path());
        LATE_SERVICE service(socket_path(), c.manner);
        PRINT_JOB_OUTCOME outcome;
        double waited = label_on_the_hand_clock(service, outcome);
        EXPECT_EQ(outcome.problem, c.problem);
        EXPECT_EQ(outcome.printed, c.printed);
        EXPECT_LE(waited, WAIT + 0.001) << "the label was waited for past its wait";
        if (!c.printed) {
            EXPECT_GE(waited, WAIT) << "the label was given up before its wait";
        }
        ASSERT_FALSE(service.operations.empty());
        EXPECT_EQ(service.operations[0], IPP_OP_GET_PRINTER_ATTRIBUTES);
    }
}

// A label is looked at again a few milliseconds after it went, and less
// often as it takes its time, but ten times a second at least: the operator
// learns soon that it is printed, and the service is not asked every moment.
// The seconds are those of the clock the label is followed on.
TEST_F(LabelDeadline, APrintedLabelIsSeenSoonAfterAndNotAskedEveryMoment) {
    const struct {
        const char *what;
        double printed_after, seen_within;
        int looks_at_most;
    } cases[] = {
        {"a raw label, through in 3 ms", 0.003, 0.006, 10},
        {"a printer that takes 2 s", 2, 2.1, 40},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(socket_path());
        LATE_SERVICE service(socket_path(), {0, 0, false, true, c.printed_after});
        PRINT_JOB_OUTCOME outcome;
        double waited = label_on_the_hand_clock(service, outcome);
        EXPECT_TRUE(outcome.printed) << outcome.problem;
        EXPECT_GE(waited, c.printed_after);
        EXPECT_LE(waited, c.seen_within);
        EXPECT_LE(std::count(service.operations.begin(), service.operations.end(),
                             IPP_OP_GET_JOB_ATTRIBUTES),
                  c.looks_at_most);
    }
}

// A queue that stops under a job is told with the label's problem, from the
// queue's own words, even from a service that does not say so with the job;
// the label is not waited on to the end.
TEST_F(LabelDeadline, AQueueThatStopsUnderTheJobIsToldWithinASecond) {
    LATE_SERVICE service(socket_path(), {0, 0, false, false, 0, true});
    PRINT_JOB_OUTCOME outcome;
    double waited = label_on_the_hand_clock(service, outcome);
    EXPECT_FALSE(outcome.printed);
    EXPECT_EQ(outcome.problem, "queue labels is stopped: Out of labels; job 7 stays in the queue");
    EXPECT_LT(waited, 1);
}

// A service that keeps a request going with a byte now and then never lets
// a wait on the connection run out: the label's wait ends it all the same,
// on the real clock (here 1 s, the answer taking 20 s to come).
TEST_F(LabelDeadline, AServiceThatAnswersAByteAtATimeIsCutOffAtTheWait) {
    LATE_SERVICE service(socket_path(), {0.1, 1, false, true});
    setenv("CUPS_SERVER", socket_path().c_str(), 1);
    service.serve_on_a_thread();
    PRINT_JOB_OUTCOME outcome = print_raw_job("labels", "pager label", "LABEL\f", 1);
    service.stop();
    EXPECT_FALSE(outcome.printed);
    EXPECT_EQ(outcome.problem, "queue labels cannot be asked: no answer within 1 s");
    EXPECT_GT(service.unsent(), 0u) << "the whole answer came within the wait";
}

} // namespace
