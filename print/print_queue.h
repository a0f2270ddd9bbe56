#pragma once
// A label printer behind a print queue of the system's printing service.
#include "print/pdf_label.h"

#include <string>

struct PRINT_JOB_OUTCOME {
    bool printed = false; // the service says the job is completed
    std::string queue;   // the queue the job went to (the default queue's name when none was given)
    int job = 0;         // the service's job number, 0 when none was made
    bool as_pdf = false; // print_label_job: the queue has a driver, and the label went as a PDF
    std::string problem; // why not printed, in plain words for an operator, e.g.
                         // "no print queue named labels2", "there is no default print queue",
                         // "the printing service cannot be reached (Connection refused)",
                         // "queue labels is stopped: <printer-state-message>",
                         // "job 12 on labels was aborted: <reason>",
                         // "job 12 on labels is not printed after 30 s; it stays in the queue",
                         // "queue labels cannot be asked: no answer within 30 s",
                         // "queue office has a driver that takes no PDF page; the
                         // label is not sent",
                         // "the printing service's library libcups.so.2 cannot be
                         // loaded: <why>"
};
// Sends bytes, as they are, as one raw job titled title to queue (null or
// empty: the service's default queue), then follows the job until it is
// printed, fails, or wait_seconds (1 at least) pass. The wait is the whole
// call's: every request to the service is given what is left of it, and
// one that is not answered within it is told as "no answer within N s".
// Sleeps between looks, a few milliseconds at first and longer as the job
// takes its time; never spins.
//
// The printing service's library is loaded at the first call that has a
// label to send (print/cups_library.h); when it cannot be, that is the
// label's problem and nothing is sent.
//
// The service is the one the environment names now (CUPS_SERVER, a host or a
// local socket path, else the client configuration), looked up afresh on
// every call. A queue that is stopped or refuses jobs is told before any job
// is made; a job that the service holds, or leaves in a queue that stops
// under it, is told at once and stays in the queue (the problem says so),
// so that the operator does not print the label twice. Nothing is written to
// the terminal: a service that asks for a password is refused, not prompted.
PRINT_JOB_OUTCOME print_raw_job(const char *queue, const char *title, const std::string &bytes,
                                int wait_seconds);

// A label as either kind of queue takes it.
struct QUEUE_LABEL {
    std::string raw; // for a raw queue: the label printer's own bytes
    PDF_LABEL page;  // for a queue with a driver: drawn as a PDF page only then
};
// print_raw_job for a label, but that a queue with a driver (a printer that
// the service drives, which takes documents rather than a label printer's
// bytes) is sent the page as a PDF document instead. The kind of queue is
// the service's word: a queue it names a "Local Raw Printer" takes the raw
// bytes; one with a driver that takes no PDF is told before a job is made.
// A page that cannot be drawn (pdf_label's problem) is the label's problem,
// and nothing is sent.
PRINT_JOB_OUTCOME print_label_job(const char *queue, const char *title, const QUEUE_LABEL &label,
                                  int wait_seconds);
