// A label on its way to the setup's first printer: a print queue for LPT1
// and LPT2, a serial device for COM1 and COM2.
#include "labels/label.h"
#include "print/print_queue.h"
#include "print/printer_ports.h"
#include "print/serial_printer.h"
#include "register/register_log.h"
#include "register/reservations.h"

#include <cstdlib>
#include <cstring>

namespace {

// How long a label may take to come out of a print queue before the
// operator is told it did not: a label printer that is on prints in seconds.
const int LABEL_WAIT_SECONDS = 30;

// The error text in print_label spells out these same four speeds, so a change here needs one
// there.
const long PRINTER_SPEEDS[] = {300, 1200, 2400, 9600};

// Quotes a setup field for an error message; label_text turns control bytes into '?' and drops
// trailing spaces, so the operator sees plain text.
std::string shown(const char *text) {
    return "\"" + label_text(text) + "\"";
}

} // namespace

// Picks the bytes by the printer's model and the route by its port, and puts each refusal in
// problem with printed left false. The model is checked first, so an unknown one ends the call
// before a queue or device is touched.
LABEL_PRINTED print_label(const LABEL_INFO &label, const PRINTER_INFO &setup, int programmer_port) {
    const PRINTER_ENTRY &printer = label_printer(setup);
    LABEL_PRINTED result;
    std::string bytes = label_bytes(label, printer.model);
    if (bytes.empty()) {
        result.problem =
            "printer 1's model " + shown(printer.model) + " is neither STANDARD nor INTERMEC";
        return result;
    }
    std::string port = printer.port;
    if (port == "LPT1" || port == "LPT2") {
        // Queues are numbered from 1, so "LPT2" gives 2; the serial call below counts ports from
        // 0, so "COM2" gives 1 and programmer port 1 becomes 0.
        std::string queue = lpt_queue(port[3] - '0');
        std::string title = std::string("label of ") + label.record;
        PRINT_JOB_OUTCOME job = print_label_job(queue.c_str(), title.c_str(),
                                                {bytes, label_page(label)}, LABEL_WAIT_SECONDS);
        result.printed = job.printed;
        result.where = port + " (queue " + job.queue +
                       (job.job ? ", job " + std::to_string(job.job) : std::string()) +
                       (job.as_pdf ? ", as PDF" : "") + ")";
        if (!job.printed) result.problem = port + ": " + job.problem;
        return result;
    }
    if (port == "COM1" || port == "COM2") {
        // atol gives 0 for a field without a leading number, which the table then refuses.
        long speed = std::atol(printer.speed);
        bool known = false;
        for (long s : PRINTER_SPEEDS)
            known = known || s == speed;
        if (!known) {
            result.problem = "printer 1's speed " + shown(printer.speed) +
                             " is none of 300, 1200, 2400 and 9600";
            return result;
        }
        SERIAL_PRINT_OUTCOME sent = serial_print(port[3] - '1', speed, bytes, programmer_port - 1);
        result.printed = sent.printed;
        result.where = port + " (" + sent.device + ")";
        result.problem = sent.problem;
        return result;
    }
    result.problem =
        "printer 1's port " + shown(printer.port) + " is none of COM1, COM2, LPT1 and LPT2";
    return result;
}

// A failed print is logged too, with its problem as the note. Neither a log error nor a failed
// mark changes printed, as the label is already out by then.
LABEL_PRINTED print_and_log_label(const LABEL_INFO &label, const PRINTER_INFO &setup,
                                  int programmer_port) {
    LABEL_PRINTED result = print_label(label, setup, programmer_port);
    std::string note =
        result.printed ? "printed on " + result.where : "not printed: " + result.problem;
    LOG_ENTRY entry;
    entry.operation = "label";
    entry.record = label.record;
    entry.config = label.pager;
    entry.serial = label.serial;
    // The entry only points at the note's characters, so note has to live until append_log
    // returns.
    entry.note = note.c_str();
    entry.pager = label.pager_id;
    result.log_error = append_log(entry);
    // Only a label that came out marks its pager; id 0 means there is no pager in the register to
    // mark.
    if (result.printed && label.pager_id) result.unmarked = label_printed(label.pager_id);
    return result;
}
