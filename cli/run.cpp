// norvak run NAME: pager after pager from one record, the capcodes advanced
// by each pager's place, the operator's word before each, the progress kept
// in data/NAME.run for a resume.
#include "base/host.h"
#include "cli/command_parts.h"
#include "cli/commands.h"
#include "image/convert.h"
#include "pager/edit.h"
#include "pager/pager_image.h"
#include "records/fixed_text.h"
#include "runs/run_file.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace cli {

namespace {

// A pager of a run given up, with its capcodes, which no other pager gets:
// the log says why, so that no capcode is missing from it unexplained.
void log_given_up(const COMMAND_OPTIONS &o, const PAGER_INFO *pager, const char *why,
                  const char *serial = "") {
    LOG_ENTRY entry;
    entry.operation = "run";
    entry.record = o.name.c_str();
    entry.config = pager;
    entry.serial = serial;
    entry.note = why;
    log_exchange(entry);
}

// One pager of a run in the summary.
struct RUN_ROW {
    int32 place;
    std::string capcodes, serial, outcome;
};

// The capcodes that the run advances, as the pager at its place gets them.
std::string advanced_capcodes(const PAGER_INFO &pager, const RUN_INFO &run) {
    std::string list;
    for (int i = 0; i < 6; ++i)
        if (run.advance[i])
            list += (list.empty() ? "" : " ") + shown(pager.capcode_info[i].capcode);
    return list;
}

// The run's progress, safely on disk before the next step; false after
// telling why not.
bool keep_progress(const COMMAND_OPTIONS &o, const RUN_INFO &run, RECORD_STAMP &stamp,
                   const std::string &after) {
    RECORD_SAVE save = write_run(run, o.name.c_str(), &stamp);
    std::string file = shown_path("data\\" + o.name + ".run");
    if (!save.saved) {
        tell_save(file, save, after);
        return false;
    }
    stamp = save.stamp;
    return true;
}

// The operator's word before a pager: Enter programs it, s skips it, q ends
// the run, as does the end of the input.
enum RUN_ANSWER { ANSWER_PROGRAM, ANSWER_SKIP, ANSWER_END };
RUN_ANSWER ask_operator(const std::string &question) {
    for (;;) {
        put_text(err, question);
        std::fflush(err);
        char line[80];
        bool got = std::fgets(line, sizeof line, in) != nullptr;
        // Answers from a file or a pipe are not echoed: each question gets its line.
        if (!got || !host_is_terminal(in)) std::fputs("\n", err);
        if (!got) return ANSWER_END;
        std::string answer = line;
        while (!answer.empty() && std::isspace((unsigned char)answer.back()))
            answer.pop_back();
        if (answer.empty()) return ANSWER_PROGRAM;
        if (answer == "s" || answer == "S") return ANSWER_SKIP;
        if (answer == "q" || answer == "Q") return ANSWER_END;
        std::fputs("norvak: Enter programs the pager, s skips it, q ends the run\n", err);
    }
}

} // namespace

int run_run(const COMMAND_OPTIONS &o) {
    PRINTER_INFO setup;
    PAGER_INFO record;
    int status = 0;
    if (!take_setup(setup, status) || !take_record(o.name.c_str(), record, status)) return status;
    std::string file = shown_path("data\\" + o.name + ".run");
    if (!is_my_pager(record.security_code, setup)) {
        fail("Security Code Mismatch ! (" + record_file(o.name.c_str()) +
             " is not this operator's configuration: its security code is not the setup's); "
             "no pager was programmed");
        return EXIT_REFUSED;
    }
    // Every pager gets what F6 sends for the record, its capcodes advanced.
    const PAGER_INFO base = record_as_programmed(record, setup);
    RUN_INFO run;
    RECORD_READ progress = read_run(run, o.name.c_str());
    tell_refused(file, progress);
    if (progress.file == RECORD_UNREADABLE) {
        fail("cannot read " + file + ": " + reason(progress.error) + "; no pager was programmed");
        return EXIT_CANNOT_READ;
    }
    bool resume = o.given & OPTION_RESUME;
    if (resume && progress.file == RECORD_MISSING) {
        fail("no run to resume: there is no " + file);
        return EXIT_MISSING;
    }
    if (!resume && progress.file == RECORD_OPENED) {
        // Its places were given out: beginning again would give their capcodes twice.
        fail(file + " holds a run of this record (" + std::to_string(run.programmed) +
             " pagers programmed): --resume goes on with it; to begin again from the record's "
             "capcodes, remove " +
             file);
        return EXIT_USAGE;
    }
    if (!resume) {
        run.count = int32(o.count);
        run.step = int32(o.step);
        std::memcpy(run.advance, o.advance, sizeof run.advance);
        run.verify = o.verify;
        copy_fixed(run.serial, sizeof run.serial, o.serial.c_str());
        run.serial_step = int32(o.serial_step);
    }
    if (run.taken >= 0) {
        PAGER_INFO unknown = base;
        bool fits = advance_capcodes(unknown, run, run.taken);
        std::string pager = "pager " + std::to_string(run.taken + 1);
        std::string capcodes = fits ? advanced_capcodes(unknown, run) : "?";
        if (o.reuse_unknown) {
            tell(o, "the run stopped during " + pager + ": capcode " + capcodes +
                        " goes to the next pager again, as --reuse-unknown asks");
            run.next = run.taken;
        } else {
            fail("the run stopped during " + pager + ": whether it got capcode " + capcodes +
                 " is unknown, so no other pager gets it (--reuse-unknown gives it again)");
            run.next = run.taken + 1;
            run.skipped += 1;
            log_given_up(o, fits ? &unknown : nullptr,
                         "outcome unknown: the run stopped during it");
        }
        run.taken = -1;
    }
    RECORD_STAMP stamp = progress.stamp;
    if (!keep_progress(o, run, stamp, "; no pager was programmed")) return EXIT_NOT_SAVED;
    int16u port = exchange_port(o, setup);
    COMMAND_OPTIONS each = o;
    each.verify = run.verify;
    std::vector<RUN_ROW> rows;
    int16 last_failure = VEM_SUCCESS;
    bool past_limit = false;
    while (run.count == 0 || run.next < run.count) {
        int32 place = run.next;
        PAGER_INFO pager = base;
        std::string number = std::to_string(place + 1);
        if (!advance_capcodes(pager, run, place)) {
            fail("the capcodes of pager " + number + " would pass " + std::to_string(LAST_CAPCODE) +
                 ": the run ends before it");
            past_limit = true;
            break;
        }
        std::string serial = run_serial(run, place);
        copy_fixed(pager.serial_number, sizeof pager.serial_number, serial.c_str());
        RUN_ROW row{place, advanced_capcodes(pager, run), serial, ""};
        std::string what =
            "pager " + number + (run.count ? " of " + std::to_string(run.count) : std::string()) +
            ", capcode " + row.capcodes + (serial.empty() ? std::string() : ", serial " + serial);
        RUN_ANSWER answer =
            ask_operator(what + ": Enter programs it, s skips it, q ends the run: ");
        if (answer == ANSWER_END) break;
        if (answer == ANSWER_SKIP) {
            run.next += 1;
            run.skipped += 1;
            row.outcome = "skipped";
            log_given_up(o, &pager, "skipped by the operator", serial.c_str());
        } else {
            // The capcode is taken before any byte goes to the pager.
            run.taken = place;
            if (!keep_progress(o, run, stamp, "; pager " + number + " was not programmed"))
                return EXIT_NOT_SAVED;
            int8u image[128] = {};
            pager_info_to_data(pager, image);
            LOG_ENTRY entry;
            entry.operation = "run";
            entry.record = o.name.c_str();
            entry.serial = serial.c_str();
            int16 result;
            {
                SIGNALS_AS_KEYS signals;
                result = program_pager(each, image, port, entry);
            }
            run.taken = -1;
            if (result == VEM_SUCCESS) {
                run.next += 1;
                run.programmed += 1;
                row.outcome = run.verify ? "programmed and verified" : "programmed";
                if (!label_programmed(o, setup, o.name.c_str(), "pager " + number, pager,
                                      serial.c_str(), port))
                    row.outcome += ", label not printed";
            } else {
                // The place stays: the next pager, or this one again, gets its capcode.
                run.failed += 1;
                last_failure = result;
                row.outcome = std::string(error_defs[result]) + ", not programmed";
            }
        }
        put_text(out, what + ": " + row.outcome + "\n");
        std::fflush(out);
        rows.push_back(row);
        if (!keep_progress(o, run, stamp,
                           "; a resume takes pager " + number + " as of unknown outcome"))
            return EXIT_NOT_SAVED;
        if (last_failure == USER_ABORTED) break;
    }
    // The summary: this session's pagers, then the whole run's count.
    std::fprintf(out, "\n%-7s%-50s%-8s%s\n", "Pager", "Capcodes", "Serial", "Outcome");
    for (const RUN_ROW &row : rows)
        put_text(out, [&] {
            char line[200];
            std::snprintf(line, sizeof line, "%-7ld%-50s%-8s%s\n", long(row.place + 1),
                          row.capcodes.c_str(), row.serial.c_str(), row.outcome.c_str());
            return std::string(line);
        }());
    bool finished = run.count > 0 && run.next >= run.count;
    std::fprintf(out, "%ld%s pagers programmed, %ld failed, %ld skipped%s\n", long(run.programmed),
                 run.count ? (" of " + std::to_string(run.count)).c_str() : "", long(run.failed),
                 long(run.skipped),
                 finished ? "" : ("; norvak run " + o.name + " --resume goes on").c_str());
    if (run.count > 0 && run.programmed == run.count) return 0;
    if (past_limit) return EXIT_NOTHING_USABLE;
    if (run.count == 0 && run.skipped == 0 && last_failure == VEM_SUCCESS) return 0;
    return last_failure != VEM_SUCCESS ? last_failure : USER_ABORTED;
}

} // namespace cli
