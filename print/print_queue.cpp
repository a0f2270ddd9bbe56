#include "print/print_queue.h"
#include "print/cups_library.h"
#include "print/pdf_label.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using CLOCK = std::chrono::steady_clock;

// Between two looks at a job: a raw label is through in a few milliseconds,
// and the operator waits on the answer, so the first look again comes soon;
// one that takes its time is looked at less and less often, each pause half
// as long again as the last, down to one every LOOK_AGAIN_MOST.
constexpr auto LOOK_AGAIN_FIRST = std::chrono::microseconds(1000);
constexpr auto LOOK_AGAIN_MOST = std::chrono::microseconds(100000);

std::chrono::microseconds look_again_after(std::chrono::microseconds last) {
    return std::min(last + last / 2, LOOK_AGAIN_MOST);
}

// How long one wait on the connection lasts before the label's deadline is
// looked at again.
constexpr auto DEADLINE_LOOK = std::chrono::milliseconds(250);

// The label's one wait, shared by everything it asks of the service: each
// request is given what is left of it, so that however late a service
// answers, and in however many pieces, the label is done with when it ends.
struct LABEL_DEADLINE {
    CLOCK::time_point at;
    int seconds = 0;                 // the whole wait, as the operator is told it
    std::atomic<bool> passed{false}; // a request ran out of it
    std::atomic<int> socket{-1};     // the connection's, for CONNECTION_CUT
};

std::string no_answer(const LABEL_DEADLINE &deadline) {
    return "no answer within " + std::to_string(deadline.seconds) + " s";
}

int keep_waiting(http_t *http, void *deadline);

// Gives the connection's next waits what is left of the deadline, a slice
// at a time; false, the deadline passed, when nothing is left. Every
// request begins here: none is made once the wait is over.
bool wait_within(http_t *http, LABEL_DEADLINE &deadline) {
    deadline.socket = cups.httpGetFd(http);
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline.at - CLOCK::now());
    if (left <= std::chrono::milliseconds::zero()) {
        deadline.passed = true;
        return false;
    }
    auto slice = std::min<std::chrono::milliseconds>(left, DEADLINE_LOOK);
    cups.httpSetTimeout(http, (double(slice.count()) + 0.5) / 1000.0, keep_waiting, &deadline);
    return true;
}

// libcups asks this when a wait on the connection ended with nothing: wait
// on while the deadline allows.
int keep_waiting(http_t *http, void *deadline) {
    return wait_within(http, *static_cast<LABEL_DEADLINE *>(deadline)) ? 1 : 0;
}

// What looking at the clock between waits cannot end: a service that keeps
// a request going with a few bytes at a time, and libcups's own short waits.
// At the deadline the connection is shut from a thread of its own, which
// ends every wait on it at once. The socket shut is the one the last wait
// began on; should libcups have opened another since, that number is the
// new socket's or no one's, for nothing else opens files meanwhile.
class CONNECTION_CUT {
    LABEL_DEADLINE &deadline;
    std::mutex mutex;
    std::condition_variable told;
    bool done = false;
    std::thread cutter;

  public:
    explicit CONNECTION_CUT(LABEL_DEADLINE &d) : deadline(d) {
        cutter = std::thread([this] {
            std::unique_lock<std::mutex> lock(mutex);
            if (told.wait_until(lock, deadline.at, [this] { return done; })) return;
            deadline.passed = true;
            if (int fd = deadline.socket; fd >= 0) shutdown(fd, SHUT_RDWR);
        });
    }
    ~CONNECTION_CUT() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        told.notify_one();
        cutter.join();
    }
    CONNECTION_CUT(const CONNECTION_CUT &) = delete;
    CONNECTION_CUT &operator=(const CONNECTION_CUT &) = delete;
};

// The service's answers are freed when they go out of scope.
struct IPP_FREE {
    void operator()(ipp_t *ipp) const { cups.ippDelete(ipp); }
};
using ANSWER = std::unique_ptr<ipp_t, IPP_FREE>;
struct HTTP_CLOSE {
    void operator()(http_t *http) const { cups.httpClose(http); }
};
using CONNECTION = std::unique_ptr<http_t, HTTP_CLOSE>;

// Sends request (which it takes) to resource while the deadline allows, and
// gives the service's answer; none when there was no time left to ask.
ANSWER ask_within(http_t *http, ipp_t *request, const char *resource, LABEL_DEADLINE &deadline) {
    if (!wait_within(http, deadline)) {
        cups.ippDelete(request);
        return nullptr;
    }
    return ANSWER(cups.cupsDoRequest(http, request, resource));
}

// A write to a service that has hung up raises SIGPIPE, which ends the
// program; while the label goes out the signal waits in this thread, and the
// write fails as a closed connection instead.
class SIGPIPE_HELD {
    sigset_t pipe_only{}, before{};
    bool held = false;

  public:
    SIGPIPE_HELD() {
        sigemptyset(&pipe_only);
        sigaddset(&pipe_only, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        if (pthread_sigmask(SIG_BLOCK, &pipe_only, &before) != 0) return;
        // One that was blocked or waiting already belongs to the caller.
        held = !sigismember(&before, SIGPIPE) && !sigismember(&pending, SIGPIPE);
    }
    ~SIGPIPE_HELD() {
        if (!held) return;
        // A SIGPIPE of ours is taken away before the caller sees it (one at
        // most: it does not queue).
        timespec none{};
        sigtimedwait(&pipe_only, nullptr, &none);
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    SIGPIPE_HELD(const SIGPIPE_HELD &) = delete;
    SIGPIPE_HELD &operator=(const SIGPIPE_HELD &) = delete;
};

// A service that wants a password is told there is none: the operator's
// screen is not the place for libcups's prompt.
const char *no_password(const char *, http_t *, const char *, const char *, void *) {
    return nullptr;
}

std::string text(ipp_t *answer, const char *name) {
    ipp_attribute_t *attr = cups.ippFindAttribute(answer, name, IPP_TAG_ZERO);
    const char *value = attr ? cups.ippGetString(attr, 0, nullptr) : nullptr;
    return value ? value : "";
}

int number(ipp_t *answer, const char *name, int otherwise) {
    ipp_attribute_t *attr = cups.ippFindAttribute(answer, name, IPP_TAG_ZERO);
    return attr ? cups.ippGetInteger(attr, 0) : otherwise;
}

// The keywords of a reasons attribute, "none" left out, joined by commas.
std::string reasons(ipp_t *answer, const char *name) {
    ipp_attribute_t *attr = cups.ippFindAttribute(answer, name, IPP_TAG_ZERO);
    std::string joined;
    for (int i = 0; attr && i < cups.ippGetCount(attr); ++i) {
        const char *value = cups.ippGetString(attr, i, nullptr);
        if (!value || !strcmp(value, "none")) continue;
        joined += (joined.empty() ? "" : ", ") + std::string(value);
    }
    return joined;
}

// What went wrong with the last request, as the operator should read it.
std::string request_problem(const std::string &what, const LABEL_DEADLINE &deadline) {
    if (deadline.passed) return what + ": " + no_answer(deadline);
    std::string why = cups.cupsLastErrorString() ? cups.cupsLastErrorString() : "";
    if (cups.cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE)
        return "the printing service cannot be reached (" + why + ")";
    return what + ": " + why;
}

// The service finds the queue by the path; the host is localhost as libcups
// itself writes it, whichever service the connection goes to.
std::string queue_uri(const std::string &queue) {
    char uri[HTTP_MAX_URI];
    cups.httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost",
                          cups.ippPort(), "/printers/%s", queue.c_str());
    return uri;
}

// Why the service cannot be reached. libcups tells every connection that
// failed as "Host is down"; one plain connection to the service's first
// address, waiting at most ms, tells the operator what really stands in the
// way (no socket there, nobody listening, no permission).
std::string why_unreachable(const char *server, int port, int ms) {
    http_addrlist_t *addresses =
        cups.httpAddrGetList(server, AF_UNSPEC, std::to_string(port).c_str());
    if (!addresses)
        return cups.cupsLastErrorString() ? cups.cupsLastErrorString() : "unknown service";
    http_addr_t *address = &addresses->addr;
    int error = ETIMEDOUT;
    int fd = socket(cups.httpAddrFamily(address), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        error = errno;
    else if (connect(fd, &address->addr, socklen_t(cups.httpAddrLength(address))) == 0)
        error = 0;
    else if (errno != EINPROGRESS)
        error = errno;
    else if (pollfd look{fd, POLLOUT, 0}; poll(&look, 1, ms) == 1) {
        socklen_t size = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
    }
    if (fd >= 0) close(fd);
    cups.httpAddrFreeList(addresses);
    // It answers now: what libcups met was past the connection.
    if (error == 0) return cups.cupsLastErrorString() ? cups.cupsLastErrorString() : "no answer";
    return strerror(error);
}

const char *const QUEUE_ATTRIBUTES[] = {"printer-name",
                                        "printer-state",
                                        "printer-state-message",
                                        "printer-state-reasons",
                                        "printer-is-accepting-jobs",
                                        "printer-make-and-model",
                                        "document-format-supported"};

ipp_t *question(ipp_op_t op) {
    ipp_t *request = cups.ippNewRequest(op);
    cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                      cups.cupsUser());
    return request;
}

// The queue's state, or null with the problem; queue empty asks for the
// service's default queue and learns its name.
ANSWER look_at_queue(http_t *http, std::string &queue, LABEL_DEADLINE &deadline,
                     std::string &problem) {
    ipp_t *request =
        question(queue.empty() ? IPP_OP_CUPS_GET_DEFAULT : IPP_OP_GET_PRINTER_ATTRIBUTES);
    if (!queue.empty())
        cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                          queue_uri(queue).c_str());
    cups.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                       int(std::size(QUEUE_ATTRIBUTES)), nullptr, QUEUE_ATTRIBUTES);
    ANSWER answer = ask_within(http, request, "/", deadline);
    if (!deadline.passed && cups.cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) {
        problem =
            queue.empty() ? "there is no default print queue" : "no print queue named " + queue;
        return nullptr;
    }
    if (!answer || cups.cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
        problem = request_problem(queue.empty() ? "the default print queue cannot be asked"
                                                : "queue " + queue + " cannot be asked",
                                  deadline);
        return nullptr;
    }
    if (queue.empty()) queue = text(answer.get(), "printer-name");
    return answer;
}

// Why a queue is stopped, in its own words when it has them.
std::string stopped_problem(const std::string &queue, ipp_t *state) {
    std::string why = text(state, "printer-state-message");
    if (why.empty()) why = reasons(state, "printer-state-reasons");
    return "queue " + queue + " is stopped" + (why.empty() ? "" : ": " + why);
}

// Why a job went wrong: what the printer said last, else the service's
// reasons for the job.
std::string job_reason(ipp_t *job) {
    std::string why = text(job, "job-printer-state-message");
    if (why.empty()) why = reasons(job, "job-state-reasons");
    return why.empty() ? "no reason given" : why;
}

// What the printing service names a queue without a driver, which passes
// every job to its printer as it is.
const char *const RAW_QUEUE_MODEL = "Local Raw Printer";

// Whether the queue's printer is driven by a driver of the service, which
// makes its pages from documents, rather than given the job's bytes.
bool has_driver(ipp_t *state) {
    ipp_attribute_t *model = cups.ippFindAttribute(state, "printer-make-and-model", IPP_TAG_ZERO);
    const char *name = model ? cups.ippGetString(model, 0, nullptr) : nullptr;
    return name && strcmp(name, RAW_QUEUE_MODEL) != 0;
}

// Makes the job and sends the bytes, a document of format; the job number,
// or 0 with the problem.
int send_job(http_t *http, const std::string &queue, const char *title, const std::string &bytes,
             const char *format, LABEL_DEADLINE &deadline, std::string &problem) {
    int job = 0;
    // The job is made by one request of its own, not cupsCreateJob, which
    // asks the service about the queue twice first, out of the deadline's
    // reach.
    ipp_t *request = question(IPP_OP_CREATE_JOB);
    cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                      queue_uri(queue).c_str());
    cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title);
    ANSWER made = ask_within(http, request, ("/printers/" + queue).c_str(), deadline);
    if (made && cups.cupsLastError() <= IPP_STATUS_OK_CONFLICTING)
        job = number(made.get(), "job-id", 0);
    if (job <= 0) {
        problem = deadline.passed
                      ? "queue " + queue + " did not take the job: " + no_answer(deadline)
                      : request_problem("queue " + queue + " refused the job", deadline);
        return 0;
    }
    bool sent =
        wait_within(http, deadline) &&
        cups.cupsStartDocument(http, queue.c_str(), job, title, format, 1) == HTTP_STATUS_CONTINUE;
    constexpr size_t PIECE = 64 * 1024;
    for (size_t at = 0; sent && at < bytes.size(); at += PIECE)
        sent =
            wait_within(http, deadline) &&
            cups.cupsWriteRequestData(http, bytes.data() + at,
                                      std::min(PIECE, bytes.size() - at)) == HTTP_STATUS_CONTINUE;
    // The document is closed whether or not it all went: the service needs
    // the end of the request to answer at all. Past the deadline nothing
    // more is asked: the connection goes, and with it the half-sent job. A
    // close that gets no answer leaves libcups's last status as it was: only
    // the service's answer counts.
    bool closed = wait_within(http, deadline) &&
                  cups.cupsFinishDocument(http, queue.c_str()) <= IPP_STATUS_OK_CONFLICTING &&
                  cups.httpGetStatus(http) == HTTP_STATUS_OK;
    if (!closed || !sent) {
        std::string what = "job " + std::to_string(job) + " on " + queue + " could not be sent";
        bool unanswered = !deadline.passed && cups.httpGetStatus(http) == HTTP_STATUS_ERROR &&
                          cups.cupsLastError() <= IPP_STATUS_OK_CONFLICTING;
        problem = unanswered ? what + ": " + std::strerror(cups.httpError(http))
                             : request_problem(what, deadline);
        // A job with half a label must not print later.
        if (wait_within(http, deadline)) cups.cupsCancelJob2(http, queue.c_str(), job, 0);
        return 0;
    }
    return job;
}

const char *const JOB_ATTRIBUTES[] = {"job-state", "job-state-reasons",
                                      "job-printer-state-message"};

// Whether keyword is among the values of the attribute name.
bool has_keyword(ipp_t *answer, const char *name, const char *keyword) {
    ipp_attribute_t *attr = cups.ippFindAttribute(answer, name, IPP_TAG_ZERO);
    for (int i = 0; attr && i < cups.ippGetCount(attr); ++i) {
        const char *value = cups.ippGetString(attr, i, nullptr);
        if (value && !strcmp(value, keyword)) return true;
    }
    return false;
}

// One look at the job, and at its queue when the job says that its printer
// is stopped, or when ask_queue (a service that does not tell that is found
// out all the same): true once the outcome is known. A look that the end of
// the wait cuts short tells nothing: the job is not printed within the wait.
bool look_at_job(http_t *http, LABEL_DEADLINE &deadline, PRINT_JOB_OUTCOME &outcome,
                 bool ask_queue) {
    std::string job_name = "job " + std::to_string(outcome.job) + " on " + outcome.queue;
    ipp_t *request = question(IPP_OP_GET_JOB_ATTRIBUTES);
    char uri[HTTP_MAX_URI];
    cups.httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost",
                          cups.ippPort(), "/jobs/%d", outcome.job);
    cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    cups.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                       int(std::size(JOB_ATTRIBUTES)), nullptr, JOB_ATTRIBUTES);
    ANSWER job = ask_within(http, request, "/", deadline);
    if (deadline.passed) return false;
    if (!job || cups.cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
        outcome.problem = request_problem(job_name + " cannot be followed", deadline);
        return true;
    }
    switch (number(job.get(), "job-state", 0)) {
    case IPP_JSTATE_COMPLETED: outcome.printed = true; return true;
    case IPP_JSTATE_CANCELED:
        outcome.problem = job_name + " was canceled: " + job_reason(job.get());
        return true;
    case IPP_JSTATE_ABORTED:
        outcome.problem = job_name + " was aborted: " + job_reason(job.get());
        return true;
    case IPP_JSTATE_HELD:
        outcome.problem =
            job_name + " is held: " + job_reason(job.get()) + "; it stays in the queue";
        return true;
    default: break;
    }
    if (!ask_queue && !has_keyword(job.get(), "job-state-reasons", "printer-stopped")) return false;
    std::string queue = outcome.queue;
    ANSWER state = look_at_queue(http, queue, deadline, outcome.problem);
    if (!state) return !deadline.passed;
    if (number(state.get(), "printer-state", 0) == IPP_PSTATE_STOPPED) {
        outcome.problem = stopped_problem(outcome.queue, state.get()) + "; job " +
                          std::to_string(outcome.job) + " stays in the queue";
        return true;
    }
    return false;
}

} // namespace

namespace {

// A label to queue: bytes as they are, or page drawn as a PDF when the
// queue has a driver and page is given.
PRINT_JOB_OUTCOME print_job(const char *queue, const char *title, const std::string &bytes,
                            const PDF_LABEL *page, int wait_seconds) {
    PRINT_JOB_OUTCOME outcome;
    outcome.queue = queue ? queue : "";
    if (bytes.empty()) {
        outcome.problem = "the label is empty; nothing was sent";
        return outcome;
    }
    LABEL_DEADLINE deadline;
    deadline.seconds = std::max(wait_seconds, 1);
    deadline.at = CLOCK::now() + std::chrono::seconds(deadline.seconds);
    outcome.problem = load_cups_library();
    if (!outcome.problem.empty()) return outcome;
    SIGPIPE_HELD sigpipe_held;
    cups.cupsSetPasswordCB2(no_password, nullptr);
    // libcups keeps the first service it found for the thread; the
    // environment may name another one since.
    cups.cupsSetServer(nullptr);

    auto left_ms = [&deadline] {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline.at - CLOCK::now());
        return int(std::max<long long>(left.count(), 1));
    };
    CONNECTION http(cups.httpConnect2(cups.cupsServer(), cups.ippPort(), nullptr, AF_UNSPEC,
                                      cups.cupsEncryption(), 1, left_ms(), nullptr));
    if (!http) {
        outcome.problem =
            "the printing service cannot be reached (" +
            (CLOCK::now() >= deadline.at
                 ? no_answer(deadline)
                 : why_unreachable(cups.cupsServer(), cups.ippPort(), std::min(left_ms(), 1000))) +
            ")";
        return outcome;
    }
    // Declared after the connection, so that it is done with before the
    // connection is closed.
    CONNECTION_CUT cut(deadline);

    ANSWER state = look_at_queue(http.get(), outcome.queue, deadline, outcome.problem);
    if (!state) return outcome;
    if (number(state.get(), "printer-state", 0) == IPP_PSTATE_STOPPED) {
        outcome.problem = stopped_problem(outcome.queue, state.get());
        return outcome;
    }
    ipp_attribute_t *accepting =
        cups.ippFindAttribute(state.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
    if (accepting && !cups.ippGetBoolean(accepting, 0)) {
        std::string why = text(state.get(), "printer-state-message");
        outcome.problem =
            "queue " + outcome.queue + " is not accepting jobs" + (why.empty() ? "" : ": " + why);
        return outcome;
    }

    const std::string *document = &bytes;
    const char *format = CUPS_FORMAT_RAW;
    std::string pdf;
    if (page && has_driver(state.get())) {
        if (!has_keyword(state.get(), "document-format-supported", CUPS_FORMAT_PDF)) {
            outcome.problem = "queue " + outcome.queue +
                              " has a driver that takes no PDF page; the label is not sent";
            return outcome;
        }
        outcome.problem = pdf_label(*page, pdf);
        if (!outcome.problem.empty()) return outcome;
        outcome.as_pdf = true;
        document = &pdf;
        format = CUPS_FORMAT_PDF;
    }
    outcome.job =
        send_job(http.get(), outcome.queue, title, *document, format, deadline, outcome.problem);
    if (!outcome.job) return outcome;
    // The queue is asked as well once the job has been followed a while.
    for (auto pause = LOOK_AGAIN_FIRST;; pause = look_again_after(pause)) {
        if (look_at_job(http.get(), deadline, outcome, pause == LOOK_AGAIN_MOST)) return outcome;
        auto left = deadline.at - CLOCK::now();
        if (deadline.passed || left <= CLOCK::duration::zero()) break;
        std::this_thread::sleep_for(std::min<CLOCK::duration>(left, pause));
    }
    outcome.problem = "job " + std::to_string(outcome.job) + " on " + outcome.queue +
                      " is not printed after " + std::to_string(deadline.seconds) +
                      " s; it stays in the queue";
    return outcome;
}

} // namespace

PRINT_JOB_OUTCOME print_raw_job(const char *queue, const char *title, const std::string &bytes,
                                int wait_seconds) {
    return print_job(queue, title, bytes, nullptr, wait_seconds);
}

PRINT_JOB_OUTCOME print_label_job(const char *queue, const char *title, const QUEUE_LABEL &label,
                                  int wait_seconds) {
    return print_job(queue, title, label.raw, &label.page, wait_seconds);
}
