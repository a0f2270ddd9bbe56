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
#include "register/look_up.h"
#include "runs/capcode_list.h"
#include "runs/production_run.h"
#include "runs/roles.h"
#include "runs/run_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace cli {

namespace {

// One pager of a run in the summary.
struct RUN_ROW {
    int32 place;
    std::string capcodes, serial, outcome;
};

// What the run command keeps while its run calls it back.
struct RUN_COMMAND {
    const COMMAND_OPTIONS &o;
    const PRINTER_INFO &setup;
    int16u port;
    bool label_missed = false;   // the pager just programmed got no label
    std::vector<RUN_ROW> rows{}; // this session's pagers
    bool exchanged = false;      // the programmer was busy since the last question
    // --read-first: what the pager just read held, and why it was refused
    // (empty when it was not).
    PAGER_BEFORE before{};
    std::string refused{};
};

// A pager of the run as its question and its outcome tell it.
std::string run_pager_what(const RUN_INFO &run, const RUN_PAGER &pager) {
    return "pager " + std::to_string(pager.place + 1) +
           (run.count ? " of " + std::to_string(run.count) : std::string()) + ", capcode " +
           pager.capcodes + (pager.serial.empty() ? std::string() : ", serial " + pager.serial) +
           (pager.holder.empty() ? std::string() : ", for " + pager.holder);
}

// The operator's word before a pager: Enter programs it, s skips it, q ends
// the run, as does the end of the input.
RUN_ANSWER ask_operator(void *caller, const RUN_INFO &run, const RUN_PAGER &pager) {
    RUN_COMMAND &c = *static_cast<RUN_COMMAND *>(caller);
    // Keys pressed while a pager was in the exchange (a second Enter, say)
    // would answer this question for a pager not put in yet.
    if (c.exchanged && host_discard_typed(in))
        tell(c.o, "what was typed during the exchange is dropped: it answers no question");
    c.exchanged = false;
    std::string question =
        run_pager_what(run, pager) + ": Enter programs it, s skips it, q ends the run: ";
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

// The run's line in the log for one of its pagers.
LOG_ENTRY run_entry(const RUN_COMMAND &c, const RUN_PAGER &pager) {
    LOG_ENTRY entry;
    entry.operation = "run";
    entry.record = c.o.name.c_str();
    entry.serial = pager.serial.c_str();
    return entry;
}

// --read-first: the pager in the programmer read after the operator's Enter,
// as `program` reads it before it programs, its contents kept in data/reads/;
// another operator's pager (unless --overwrite) is refused, nothing
// programmed. A read that failed is the pager's failure in the log.
PAGER_LOOK look_at_run_pager(void *caller, const RUN_INFO &, const RUN_PAGER &pager) {
    RUN_COMMAND &c = *static_cast<RUN_COMMAND *>(caller);
    c.exchanged = true;
    int8u image[128] = {};
    pager_info_to_data(pager.pager, image);
    PAGER_LOOK look;
    int status;
    {
        SIGNALS_AS_KEYS signals;
        status =
            read_before_programming(c.o, c.setup, image, c.port, run_entry(c, pager), c.before);
    }
    c.refused = status == EXIT_FOREIGN_PAGER ? "another operator's pager, not programmed"
                : status == EXIT_NOT_SAVED   ? "its contents not kept, not programmed"
                                             : "";
    look.refused = !c.refused.empty();
    if (!look.refused) look.result = int16(status);
    look.held = c.before.held;
    return look;
}

// A pager read and then not programmed: the read it was, in the log (when
// the look has not put it there); one that holds an earlier place's
// capcodes told as that pager. Its outcome.
std::string tell_refused_pager(RUN_COMMAND &c, const RUN_INFO &run, const RUN_PAGER &pager) {
    if (pager.held_place < 0) return c.refused;
    log_read_before(run_entry(c, pager), c.before);
    std::string capcodes;
    for (int i = 0; i < 6; ++i)
        if (run.advance[i])
            capcodes +=
                (capcodes.empty() ? "" : " ") + shown(c.before.held.capcode_info[i].capcode);
    std::string earlier = "pager " + std::to_string(pager.held_place + 1);
    fail("the pager holds capcode " + capcodes + ", which this run gave " + earlier +
         ": it is that pager, still in the programmer; it is kept in " + c.before.copy +
         " and nothing was programmed: put in the next pager");
    return "holds " + earlier + "'s capcodes, not programmed";
}

// One pager of the run programmed as `program` would, logged with its serial
// number, and its label printed when the setup asks for labels.
PAGER_PROGRAMMING program_run_pager(void *caller, const RUN_INFO &run, const RUN_PAGER &pager) {
    RUN_COMMAND &c = *static_cast<RUN_COMMAND *>(caller);
    c.exchanged = true;
    if (c.o.read_first) tell_held_before(c.o, c.before);
    COMMAND_OPTIONS each = c.o;
    each.verify = run.verify;
    int8u image[128] = {};
    pager_info_to_data(pager.pager, image);
    LOG_ENTRY entry = run_entry(c, pager);
    PAGER_PROGRAMMING programming;
    {
        SIGNALS_AS_KEYS signals;
        programming.result =
            program_pager(each, image, c.port, entry, &programming.partly, &pager.reservation);
    }
    c.label_missed =
        programming.result == VEM_SUCCESS &&
        !label_programmed(c.o, c.setup, c.o.name.c_str(),
                          "pager " + std::to_string(pager.place + 1), pager.pager,
                          pager.serial.c_str(), c.port, pager.reservation.pager, pager.holder);
    return programming;
}

// Each pager's outcome as the run goes, kept for the summary.
void tell_run_pager(void *caller, const RUN_INFO &run, const RUN_PAGER &pager) {
    RUN_COMMAND &c = *static_cast<RUN_COMMAND *>(caller);
    if (pager.log_error) tell_unlogged(pager.log_error, "run");
    if (!pager.holder_unkept.empty())
        fail("warning: the register did not keep pager " + std::to_string(pager.place + 1) +
             "'s holder: " + pager.holder_unkept);
    RUN_ROW row{pager.place, pager.capcodes, pager.serial, ""};
    if (pager.outcome == PAGER_SKIPPED)
        row.outcome = "skipped";
    else if (pager.outcome == PAGER_PASSED_OVER)
        row.outcome = pager.why + ": passed over";
    else if (pager.outcome == PAGER_PROGRAMMED)
        row.outcome = std::string(run.verify ? "programmed and verified" : "programmed") +
                      (c.label_missed ? ", label not printed" : "");
    else if (pager.outcome == PAGER_UNKNOWN)
        row.outcome = partly_programmed(pager.result);
    else if (pager.outcome == PAGER_REFUSED)
        row.outcome = tell_refused_pager(c, run, pager);
    else
        row.outcome = std::string(error_defs[pager.result]) + ", not programmed";
    put_text(out, run_pager_what(run, pager) + ": " + row.outcome + "\n");
    std::fflush(out);
    c.rows.push_back(row);
}

// The run's progress that could not be saved, told; the status.
int tell_run_not_saved(const std::string &file, const PRODUCTION_RUN &r) {
    std::string number = std::to_string(r.place + 1);
    const std::string AFTER[] = {
        "; no pager was programmed",                                   // SAVE_AT_START
        "; pager " + number + " was not programmed",                   // SAVE_TAKEN
        "; a resume takes pager " + number + " as of unknown outcome", // SAVE_DONE
    };
    tell_save(file, r.save, AFTER[r.save_point]);
    return EXIT_NOT_SAVED;
}

// This session's pagers as a table, each column as wide as what it holds
// (the capcodes the run advanced), and the serial numbers only when the run
// gives them.
void tell_summary(const std::vector<RUN_ROW> &rows) {
    RUN_ROW head{0, "Capcodes", "Serial", "Outcome"};
    std::size_t place = std::strlen("Pager"), capcodes = head.capcodes.size(), serial = 0;
    for (const RUN_ROW &row : rows) {
        place = std::max(place, std::to_string(row.place + 1).size());
        capcodes = std::max(capcodes, row.capcodes.size());
        if (!row.serial.empty()) serial = std::max({serial, head.serial.size(), row.serial.size()});
    }
    auto line = [&](const std::string &first, const RUN_ROW &row) {
        std::string text = first + std::string(place + 2 - first.size(), ' ') + row.capcodes;
        text += std::string(capcodes + 2 - row.capcodes.size(), ' ');
        if (serial) text += row.serial + std::string(serial + 2 - row.serial.size(), ' ');
        return text + row.outcome + "\n";
    };
    std::fputs(("\n" + line("Pager", head)).c_str(), out);
    for (const RUN_ROW &row : rows)
        put_text(out, line(std::to_string(row.place + 1), row));
}

const char *const NO_RUN_GOES_ON = "; no run goes on from this file, and no pager was programmed";

// A run file that holds no whole, sound run, as told: the file, the line at
// fault and why.
std::string unsound_run(const std::string &file, const RUN_CHECK &check) {
    std::string line = " line " + std::to_string(check.line) + ": " + escaped(check.text, false);
    return file + (check.line ? line : std::string()) + ": " + check.why;
}

// A run that cannot begin: its file is no whole, sound run, or the run would
// advance a capcode that is off (every pager would get the same capcodes,
// as those in use would not move); the status.
int tell_unusable(const COMMAND_OPTIONS &o, const std::string &file, const PRODUCTION_RUN &r) {
    const RUN_CHECK &check = r.check;
    if (r.stop == RUN_UNUSABLE) {
        fail(unsound_run(file, check) + NO_RUN_GOES_ON);
        return EXIT_NOTHING_USABLE;
    }
    std::string capcode = "capcode " + std::to_string(r.capcode + 1);
    std::string record = record_file(o.name.c_str());
    if (o.given & OPTION_RESUME) {
        fail(file + " line " + std::to_string(check.advance_line) + ": its run advances " +
             capcode + ", off in " + record + ", and a run advances only capcodes in use" +
             NO_RUN_GOES_ON);
        return EXIT_NOTHING_USABLE;
    }
    std::string off = capcode + " of " + record + " is off; a run advances only capcodes in use";
    if (!(o.given & OPTION_ADVANCE)) return usage_error(off + ": name them with --advance");
    std::string list;
    for (int i = 0; i < 6; ++i)
        if (o.advance[i]) list += (list.empty() ? "" : ",") + std::to_string(i + 1);
    return usage_error("--advance " + list + ": " + off);
}

// The pager at place of the run, as its question tells it: "pager 3 of 5,
// capcode 1234583, serial 000102".
std::string place_what(const PRODUCTION_RUN &r, int32 place) {
    RUN_PAGER pager = place_pager(r, place);
    if (!pager.fits)
        return "pager " + std::to_string(place + 1) + ", its capcodes past " +
               std::to_string(LAST_CAPCODE);
    return run_pager_what(r.run, pager);
}

// run --status: where the run of data/NAME.run stands, from the file: its
// count and pagers so far, the next pager, one of unknown outcome, the last.
int tell_run_status(const COMMAND_OPTIONS &o, const PAGER_INFO &base, const std::string &file) {
    PRODUCTION_RUN r;
    r.base = base;
    RUN_INFO &run = r.run;
    RUN_CHECK check;
    RECORD_READ read = read_run(run, o.name.c_str(), &check);
    tell_refused(file, read);
    if (read.file == RECORD_MISSING) {
        fail("no run: there is no " + file);
        return EXIT_MISSING;
    }
    if (read.file == RECORD_UNREADABLE) {
        fail("cannot read " + file + ": " + reason(read.error));
        return EXIT_CANNOT_READ;
    }
    std::string list_why;
    if (check.why.empty() && run.list && !read_list(r.list, o.name.c_str(), list_why))
        check.why = "its list of pagers, " + shown_path("data\\" + o.name + LIST_FILES.data) +
                    ": " + list_why;
    if (!check.why.empty()) {
        fail(unsound_run(file, check) + "; no run goes on from this file");
        return EXIT_NOTHING_USABLE;
    }
    auto row = [](const char *label, const std::string &value) {
        put_text(out,
                 std::string(label) + std::string(17 - std::strlen(label), ' ') + value + "\n");
    };
    row("Run", file);
    row("Count", run.count ? std::to_string(run.count) : "none: until q or the input ends");
    bool advance[6];
    for (int i = 0; i < 6; ++i)
        advance[i] = run.advance[i] != 0;
    if (run.list)
        row("List", "capcode " + capcode_list(advance) + " of each pager from " +
                        shown_path("data\\" + o.name + LIST_FILES.data));
    else
        row("Step", std::to_string(run.step) + ", capcodes " + capcode_list(advance) + " advance");
    row("Pagers", std::to_string(run.programmed) + " programmed, " + std::to_string(run.failed) +
                      " failed, " + std::to_string(run.skipped) + " skipped");
    std::string resume = "norvak run " + o.name + " --resume";
    // A resume gives the pager of unknown outcome up, and goes on after it.
    int32 next = run.taken >= 0 ? run.taken + 1 : run.next;
    if (run.taken >= 0)
        row("Unknown", place_what(r, run.taken) +
                           ": the run stopped during it; a resume gives its capcodes to no "
                           "other pager (--reuse-unknown gives them again)");
    else
        row("Unknown", "none");
    if (run.count > 0 && next >= run.count && run.list)
        row("Next", "none: the list's pagers are all done");
    else if (run.count > 0 && next >= run.count)
        row("Next", "none: the run is finished; " + resume + " --count N extends it");
    else
        row("Next", place_what(r, next) + "; " + resume + " goes on");
    row("Last pager", run.next > 0 ? place_what(r, run.next - 1) : "none yet");
    return 0;
}

// run --capcodes FILE: the customer's list of pagers, every row checked
// before the first pager: one at fault is told with its line, and nothing
// is programmed unless --skip-bad leaves it out. The record's one
// individual capcode (its roles) is each pager's own from the list, the
// shared ones every pager's. False after telling why not, with the status.
bool take_customer_list(const COMMAND_OPTIONS &o, const PAGER_INFO &programmed, RUN_INFO &settings,
                        CAPCODE_LIST &list, int &status) {
    RECORD_ROLES roles = record_roles(o.name.c_str(), programmed);
    int individual = -1, count = 0;
    for (int i = 0; i < 6; ++i)
        if (roles.individual[i]) {
            individual = i;
            ++count;
        }
    if (count != 1) {
        status = usage_error("--capcodes gives each pager one capcode of its own, and " +
                             record_file(o.name.c_str()) + " has " + std::to_string(count) +
                             " (individual " + capcode_list(roles.individual) + "): norvak roles " +
                             o.name + " --individual K makes it one");
        return false;
    }
    std::FILE *file = std::fopen(o.capcodes_file, "rb");
    std::string text;
    char block[4096];
    std::size_t got = 0;
    while (file && (got = std::fread(block, 1, sizeof block, file)) > 0)
        text.append(block, got);
    int error = errno;
    bool read = file && !std::ferror(file);
    if (file) std::fclose(file);
    if (!read) {
        fail(std::string(file ? "cannot read " : "no list ") + o.capcodes_file + ": " +
             reason(error) + "; no pager was programmed");
        status = file || error != ENOENT ? EXIT_CANNOT_READ : EXIT_MISSING;
        return false;
    }
    // A capcode the register gives to another pager than the row's.
    auto held = [&](const LIST_PAGER &row) -> std::string {
        PAGER_INFO pager = programmed;
        std::snprintf(pager.capcode_info[individual].capcode,
                      sizeof pager.capcode_info[individual].capcode, "%07ld", row.capcode);
        PAGER_REQUEST request;
        request.record = o.name;
        request.pager = &pager;
        std::memcpy(request.individual, roles.individual, sizeof request.individual);
        request.serial = row.serial;
        CAPCODES_LOOKED_UP looked = look_up_capcodes(request, false);
        return looked.status == RESERVED ? "" : looked.why;
    };
    list = check_customer_list(text, programmed, roles.individual, held);
    std::string named = o.capcodes_file;
    for (const LIST_FAULT &fault : list.faults)
        put_text(err, "norvak: " + named + " line " + std::to_string(fault.line) + ": " +
                          fault.why + "\n");
    if (!list.why.empty()) {
        fail(named + ": " + list.why + "; no pager was programmed");
        status = EXIT_NOTHING_USABLE;
        return false;
    }
    if (!list.faults.empty() && (!o.skip_bad || list.pagers.empty())) {
        fail(named + ": " + std::to_string(list.faults.size()) + " of its rows " +
             (list.faults.size() == 1 ? "is" : "are") + " not taken, and no pager was programmed" +
             (list.pagers.empty() ? std::string()
                                  : ": correct them, or --skip-bad programs the other " +
                                        std::to_string(list.pagers.size())));
        status = EXIT_NOTHING_USABLE;
        return false;
    }
    if (!list.faults.empty())
        tell(o, named + ": " + std::to_string(list.faults.size()) +
                    " rows left out, as --skip-bad asks");
    std::memset(settings.advance, 0, sizeof settings.advance);
    settings.advance[individual] = 1;
    return true;
}

} // namespace

int run_run(const COMMAND_OPTIONS &o) {
    PRINTER_INFO setup;
    PAGER_INFO record;
    int status = 0;
    if (!take_setup(setup, status) || !take_record(o.name.c_str(), record, status)) return status;
    std::string file = shown_path("data\\" + o.name + ".run");
    if (o.given & OPTION_STATUS)
        return tell_run_status(o, record_as_programmed(record, setup), file);
    if (!is_my_pager(record.security_code, setup)) {
        fail("Security Code Mismatch ! (" + record_file(o.name.c_str()) +
             " is not this operator's configuration: its security code is not the setup's); "
             "no pager was programmed");
        return EXIT_REFUSED;
    }
    if (!settings_are_choices(record_as_programmed(record, setup), record_file(o.name.c_str()),
                              "no pager was programmed"))
        return EXIT_REFUSED;
    RUN_INFO settings;
    run_defaults(settings);
    settings.count = int32(o.count);
    settings.step = int32(o.step);
    std::memcpy(settings.advance, o.advance, sizeof settings.advance);
    settings.verify = o.verify;
    copy_fixed(settings.serial, sizeof settings.serial, o.serial.c_str());
    settings.serial_step = int32(o.serial_step);
    CAPCODE_LIST list;
    if (o.capcodes_file &&
        !take_customer_list(o, record_as_programmed(record, setup), settings, list, status))
        return status;
    // Every pager gets what F6 sends for the record, its capcodes advanced.
    PRODUCTION_RUN r = begin_run(o.name.c_str(), record_as_programmed(record, setup), settings,
                                 o.given & OPTION_RESUME, o.reuse_unknown,
                                 o.given & OPTION_RESUME ? int32(o.count) : 0,
                                 o.capcodes_file ? &list.pagers : nullptr);
    tell_refused(file, r.read);
    if (r.stop == RUN_UNREADABLE) {
        fail("cannot read " + file + ": " + reason(r.read.error) + "; no pager was programmed");
        return EXIT_CANNOT_READ;
    }
    if (r.stop == RUN_NONE_TO_RESUME) {
        fail("no run to resume: there is no " + file);
        return EXIT_MISSING;
    }
    if (r.stop == RUN_UNUSABLE || r.stop == RUN_ADVANCES_OFF) return tell_unusable(o, file, r);
    if (r.stop == RUN_KEPT) {
        fail(file + " holds a run of this record (" + std::to_string(r.run.programmed) +
             " pagers programmed): --resume goes on with it, --resume --count N extends it, "
             "--status tells where it stands; its pagers' capcodes are given out and a run "
             "never begins again over them");
        return EXIT_USAGE;
    }
    if (r.stop == RUN_COUNT_BELOW)
        return usage_error("--count " + std::to_string(o.count) + ": " + file + " holds " +
                           std::to_string(r.place) +
                           " places already, given out or counted; with --resume, --count "
                           "extends the run to " +
                           std::to_string(r.place) + " or more");
    if (r.stop == RUN_LIST_NOT_EXTENDED)
        return usage_error("--count " + std::to_string(o.count) + ": " + file +
                           " is the run of a customer's list of " + std::to_string(r.run.count) +
                           " pagers, " + shown_path("data\\" + o.name + LIST_FILES.data) +
                           ", and goes on to its end only");
    if (r.stop == RUN_NO_REGISTER) {
        fail(r.why + "; no pager was programmed");
        return EXIT_CANNOT_READ;
    }
    const RUN_PAGER &unknown = r.unknown;
    std::string pager = "pager " + std::to_string(unknown.place + 1);
    std::string capcodes = unknown.fits ? unknown.capcodes : "?";
    if (unknown.outcome == PAGER_REUSED)
        tell(o, "the run stopped during " + pager + ": capcode " + capcodes +
                    " goes to the next pager again, as --reuse-unknown asks");
    if (unknown.outcome == PAGER_UNKNOWN) {
        fail("the run stopped during " + pager + ": whether it got capcode " + capcodes +
             " is unknown, so no other pager gets it (--reuse-unknown gives it again)");
        if (unknown.log_error) tell_unlogged(unknown.log_error, "run");
    }
    if (r.stop == RUN_NOT_SAVED) return tell_run_not_saved(file, r);
    RUN_COMMAND command{o, setup, exchange_port(o, setup)};
    go_on_run(r, {&command, ask_operator, program_run_pager, tell_run_pager,
                  o.read_first ? look_at_run_pager : nullptr});
    if (r.stop == RUN_NOT_SAVED) return tell_run_not_saved(file, r);
    if (r.stop == RUN_NO_REGISTER)
        fail(r.why + "; pager " + std::to_string(r.place + 1) +
             " was not programmed, and the run stops there");
    if (r.stop == RUN_PAST_LAST_CAPCODE)
        fail("the capcodes of pager " + std::to_string(r.place + 1) + " would pass " +
             std::to_string(LAST_CAPCODE) + ": the run ends before it");
    // The summary: this session's pagers, then the whole run's count.
    const RUN_INFO &run = r.run;
    tell_summary(command.rows);
    std::fprintf(out, "%ld%s pagers programmed, %ld failed, %ld skipped%s\n", long(run.programmed),
                 run.count ? (" of " + std::to_string(run.count)).c_str() : "", long(run.failed),
                 long(run.skipped),
                 run_finished(run) ? "" : ("; norvak run " + o.name + " --resume goes on").c_str());
    if (r.stop == RUN_NO_REGISTER) return EXIT_NOT_SAVED;
    return r.stop == RUN_PAST_LAST_CAPCODE ? int(EXIT_NOTHING_USABLE) : r.result;
}

} // namespace cli
