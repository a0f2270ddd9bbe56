#include "runs/production_run.h"
#include "link/vem_io.h"
#include "records/fixed_text.h"
#include "register/look_up.h"
#include "register/register.h"
#include "register/register_log.h"
#include "runs/roles.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A pager of the run given up, with its capcodes (none when they would not
// fit), which no other pager gets: the log says why, so that no capcode is
// missing from it unexplained. 0, or the errno of why the log did not take it.
int log_given_up(const std::string &name, const PAGER_INFO *pager, const char *why,
                 const std::string &serial) {
    LOG_ENTRY entry;
    entry.operation = "run";
    entry.record = name.c_str();
    entry.config = pager;
    entry.serial = serial.c_str();
    entry.note = why;
    return append_log(entry);
}

// The run's progress, safely on disk before the next step; false, with why
// not in the run, when it is not.
bool keep_progress(PRODUCTION_RUN &r, RUN_SAVE_POINT point, int32 place) {
    RECORD_SAVE save = write_run(r.run, r.name.c_str(), &r.stamp);
    if (!save.saved) {
        r.stop = RUN_NOT_SAVED;
        r.save_point = point;
        r.place = place;
        r.save = save;
        return false;
    }
    r.stamp = save.stamp;
    return true;
}

// One more of a run's counters, which never passes what the run file takes.
void count_one(int32 &counter) {
    if (counter < RUN_COUNTER_MAX) counter += 1;
}

// What the register is asked for the pager at its place: the roles say
// which of its capcodes are its own; the place a resume gives again is the
// same pager's as before.
PAGER_REQUEST run_request(const PRODUCTION_RUN &r, const bool individual[6],
                          const RUN_PAGER &pager) {
    PAGER_REQUEST request;
    request.record = r.name;
    request.pager = &pager.pager;
    std::memcpy(request.individual, individual, sizeof request.individual);
    request.serial = pager.serial;
    request.run = r.name;
    request.run_place = pager.place;
    request.same_pager = pager.place == r.reused;
    return request;
}

// A place whose capcode the register gives to another pager: no pager gets
// it, and the log says why.
void pass_over(PRODUCTION_RUN &r, RUN_PAGER &pager, const std::string &why) {
    r.run.next = pager.place + 1;
    count_one(r.run.skipped);
    pager.outcome = PAGER_PASSED_OVER;
    pager.why = why;
    pager.log_error =
        log_given_up(r.name, &pager.pager, (why + ": passed over").c_str(), pager.serial);
}

// The register failed at the pager at place: nothing was sent to it, and its
// place stays for a resume.
void stop_unregistered(PRODUCTION_RUN &r, int32 place, const std::string &why) {
    r.run.taken = -1;
    if (!keep_progress(r, SAVE_DONE, place)) return;
    r.stop = RUN_NO_REGISTER;
    r.place = place;
    r.why = why;
}

} // namespace

namespace {

// place_held, for a list run too: the earlier place whose own capcode the
// pager holds where the run puts it.
int32 held_place(const PRODUCTION_RUN &r, int32 place, const PAGER_INFO &held) {
    if (!r.run.list) return place_held(r.base, r.run, place, held);
    for (int i = 0; i < 6; ++i)
        if (r.run.advance[i]) {
            long capcode = std::atol(held.capcode_info[i].capcode);
            for (int32 earlier = 0; earlier < place && std::size_t(earlier) < r.list.size();
                 ++earlier)
                if (r.list[std::size_t(earlier)].capcode == capcode) return earlier;
            return -1;
        }
    return -1;
}

} // namespace

NEXT_PAGER next_pager(const PAGER_INFO &record, const RUN_INFO &run, int32 places) {
    NEXT_PAGER next;
    next.pager = record;
    long capcodes[6];
    for (int i = 0; i < 6; ++i) {
        capcodes[i] = std::atol(record.capcode_info[i].capcode);
        if (run.advance[i]) capcodes[i] += long(run.step) * places;
        if (run.advance[i] && (capcodes[i] > LAST_CAPCODE || capcodes[i] < 0)) return next;
    }
    next.fits = true;
    for (int i = 0; i < 6; ++i) {
        if (!run.advance[i]) continue;
        char *capcode = next.pager.capcode_info[i].capcode;
        std::snprintf(capcode, sizeof next.pager.capcode_info[i].capcode, "%07ld", capcodes[i]);
        next.capcodes += (next.capcodes.empty() ? "" : " ") + std::string(capcode);
        if (next.first < 0) next.first = i;
    }
    return next;
}

int32 place_held(const PAGER_INFO &record, const RUN_INFO &run, int32 place,
                 const PAGER_INFO &held) {
    long found = -1;
    for (int i = 0; i < 6; ++i) {
        if (!run.advance[i]) continue;
        long moved =
            std::atol(held.capcode_info[i].capcode) - std::atol(record.capcode_info[i].capcode);
        if (run.step <= 0 || moved < 0 || moved % run.step != 0) return -1;
        long places = moved / run.step;
        if (places >= place || (found >= 0 && places != found)) return -1;
        found = places;
    }
    return int32(found);
}

std::string run_serial(const RUN_INFO &run, int32 place) {
    if (!*run.serial) return "";
    long serial = std::atol(run.serial) + long(run.serial_step) * place;
    char text[32];
    std::snprintf(text, sizeof text, "%0*ld", int(std::strlen(run.serial)), serial);
    if (std::strlen(text) >= sizeof(PAGER_INFO::serial_number)) return "";
    return text;
}

RUN_PAGER place_pager(const PRODUCTION_RUN &r, int32 place) {
    RUN_PAGER pager;
    pager.place = place;
    NEXT_PAGER next = next_pager(r.base, r.run, place);
    pager.serial = run_serial(r.run, place);
    if (r.run.list) {
        // The list's capcode in the place of the one the run advances.
        next = NEXT_PAGER{};
        next.pager = r.base;
        if (place < 0 || std::size_t(place) >= r.list.size()) return pager;
        const LIST_PAGER &row = r.list[std::size_t(place)];
        next.fits = true;
        for (int i = 0; i < 6 && next.first < 0; ++i)
            if (r.run.advance[i]) {
                char *capcode = next.pager.capcode_info[i].capcode;
                std::snprintf(capcode, sizeof next.pager.capcode_info[i].capcode, "%07ld",
                              row.capcode);
                next.capcodes = capcode;
                next.first = i;
            }
        if (!row.serial.empty()) pager.serial = row.serial;
        pager.holder = row.name;
    }
    pager.fits = next.fits;
    pager.pager = next.pager;
    pager.capcodes = next.fits ? next.capcodes : "";
    copy_fixed(pager.pager.serial_number, sizeof pager.pager.serial_number, pager.serial.c_str());
    return pager;
}

PRODUCTION_RUN begin_run(const char *name, const PAGER_INFO &base, const RUN_INFO &settings,
                         bool resume, bool reuse_unknown, int32 extend_to,
                         const std::vector<LIST_PAGER> *list) {
    PRODUCTION_RUN r;
    r.name = name;
    r.base = base;
    RUN_INFO &run = r.run;
    r.read = read_run(run, name, &r.check);
    r.stamp = r.read.stamp;
    if (r.read.file == RECORD_UNREADABLE) {
        r.stop = RUN_UNREADABLE;
        return r;
    }
    if (resume && r.read.file == RECORD_MISSING) {
        r.stop = RUN_NONE_TO_RESUME;
        return r;
    }
    if (r.read.file == RECORD_OPENED && !r.check.why.empty()) {
        // Whatever places it gave out, a damaged file cannot tell them.
        r.stop = RUN_UNUSABLE;
        return r;
    }
    if (!resume && r.read.file == RECORD_OPENED) {
        // Its places were given out: beginning again would give their capcodes twice.
        r.stop = RUN_KEPT;
        return r;
    }
    if (resume && run.list) {
        std::string why;
        if (!read_list(r.list, name, why) || r.list.size() != std::size_t(run.count)) {
            r.stop = RUN_UNUSABLE;
            // The record's name may hold a folder: the list's file name is its last part.
            std::string file = name;
            file = file.substr(file.rfind('\\') + 1) + LIST_FILES.data;
            r.check.why =
                "its list of pagers, " + file + " beside it, " +
                (why.empty() ? "does not hold its count of pagers" : "is not taken: " + why);
            return r;
        }
        // A customer's list is the pagers it names: no more.
        if (extend_to > 0) {
            r.stop = RUN_LIST_NOT_EXTENDED;
            return r;
        }
    }
    if (resume && extend_to > 0) {
        // Places given out stay given: the count never comes below them.
        int32 given = run.taken >= 0 ? run.taken + 1 : run.next;
        int32 least = run.count > given ? run.count : given;
        if (extend_to < least) {
            r.stop = RUN_COUNT_BELOW;
            r.place = least;
            return r;
        }
        run.count = extend_to;
    }
    if (!resume) {
        run.count = settings.count;
        run.step = settings.step;
        std::memcpy(run.advance, settings.advance, sizeof run.advance);
        run.verify = settings.verify;
        std::memcpy(run.serial, settings.serial, sizeof run.serial);
        run.serial_step = settings.serial_step;
        if (list) {
            run.list = 1;
            run.count = int32(list->size());
            r.list = *list;
        }
    }
    for (int i = 0; i < 6; ++i)
        if (run.advance[i] && !capcode_in_use(base.capcode_info[i])) {
            r.stop = RUN_ADVANCES_OFF;
            r.capcode = i;
            return r;
        }
    // No pager is programmed unrecorded: a run without its register does not
    // begin, and keeps nothing.
    std::string why;
    if (!register_db(why)) {
        r.stop = RUN_NO_REGISTER;
        r.place = run.next;
        r.why = why;
        return r;
    }
    // The list before the run that gives out its places.
    if (run.list && !resume) {
        RECORD_SAVE save = write_list(r.list, name);
        if (!save.saved) {
            r.stop = RUN_NOT_SAVED;
            r.save_point = SAVE_AT_START;
            r.place = 0;
            r.save = save;
            return r;
        }
    }
    if (run.taken >= 0) {
        RUN_PAGER &unknown = r.unknown;
        unknown = place_pager(r, run.taken);
        if (reuse_unknown) {
            unknown.outcome = PAGER_REUSED;
            run.next = run.taken;
            r.reused = run.taken;
        } else {
            unknown.outcome = PAGER_UNKNOWN;
            run.next = run.taken + 1;
            count_one(run.skipped);
            unknown.log_error = log_given_up(r.name, unknown.fits ? &unknown.pager : nullptr,
                                             "outcome unknown: the run stopped during it", "");
        }
        run.taken = -1;
    }
    keep_progress(r, SAVE_AT_START, run.next);
    return r;
}

void go_on_run(PRODUCTION_RUN &r, const RUN_CALLS &calls) {
    if (r.stop != RUN_GOES_ON) return;
    RUN_INFO &run = r.run;
    int16 last_failure = VEM_SUCCESS;
    // The run file is saved by now: roles that come from it are this run's.
    RECORD_ROLES roles = record_roles(r.name.c_str(), r.base);
    while (run.count == 0 || run.next < run.count) {
        RUN_PAGER pager = place_pager(r, run.next);
        if (!pager.fits) {
            r.stop = RUN_PAST_LAST_CAPCODE;
            r.place = pager.place;
            break;
        }
        // A capcode the register gives to another pager is never offered.
        PAGER_REQUEST request = run_request(r, roles.individual, pager);
        CAPCODES_LOOKED_UP looked = look_up_capcodes(request, false);
        if (looked.status == NO_REGISTER) {
            stop_unregistered(r, pager.place, looked.why);
            return;
        }
        if (looked.status == HELD) {
            pass_over(r, pager, looked.why);
            calls.done(calls.caller, run, pager);
            if (!keep_progress(r, SAVE_DONE, pager.place)) return;
            continue;
        }
        RUN_ANSWER answer = calls.ask(calls.caller, run, pager);
        if (answer == ANSWER_END) break;
        PAGER_LOOK look;
        if (answer == ANSWER_PROGRAM && calls.look) {
            look = calls.look(calls.caller, run, pager);
            if (look.result == VEM_SUCCESS && !look.refused)
                pager.held_place = held_place(r, pager.place, look.held);
        }
        if (look.result != VEM_SUCCESS) {
            // Not read, so not programmed: as a programming that sent no block.
            count_one(run.failed);
            last_failure = pager.result = look.result;
            pager.outcome = PAGER_FAILED;
        } else if (look.refused || pager.held_place >= 0) {
            pager.outcome = PAGER_REFUSED;
        } else if (answer == ANSWER_SKIP) {
            run.next += 1;
            count_one(run.skipped);
            pager.outcome = PAGER_SKIPPED;
            pager.log_error =
                log_given_up(r.name, &pager.pager, "skipped by the operator", pager.serial);
        } else {
            // The capcode is taken, and reserved in the register, before any
            // byte goes to the pager.
            run.taken = pager.place;
            if (!keep_progress(r, SAVE_TAKEN, pager.place)) return;
            if (calls.look) request.held = &look.held;
            pager.reservation = reserve_capcodes(request);
            if (pager.reservation.status == NO_REGISTER) {
                stop_unregistered(r, pager.place, pager.reservation.why);
                return;
            }
            if (pager.reservation.status == HELD) {
                // Another bench gave it since the look-up: the pager in the
                // programmer is asked for at the next place.
                run.taken = -1;
                pass_over(r, pager, pager.reservation.why);
            } else {
                // The delivery list names the pager's holder from the start.
                if (!pager.holder.empty())
                    pager.holder_unkept = keep_holder(pager.reservation.pager, pager.holder);
                PAGER_PROGRAMMING programming = calls.program(calls.caller, run, pager);
                pager.result = programming.result;
                if (pager.result == VEM_SUCCESS) {
                    run.taken = -1;
                    run.next += 1;
                    count_one(run.programmed);
                    pager.outcome = PAGER_PROGRAMMED;
                } else {
                    count_one(run.failed);
                    last_failure = pager.result;
                    // The place stays: the next pager, or this one again, gets
                    // its capcode; but one that may hold it keeps it taken, as
                    // a stop during it would, and the run ends there.
                    if (!programming.partly) run.taken = -1;
                    pager.outcome = programming.partly ? PAGER_UNKNOWN : PAGER_FAILED;
                }
            }
        }
        calls.done(calls.caller, run, pager);
        // A pager refused changed nothing of the run since it was last saved.
        if (pager.outcome != PAGER_REFUSED && !keep_progress(r, SAVE_DONE, pager.place)) return;
        if (last_failure == VEM_USER_ABORTED || pager.outcome == PAGER_UNKNOWN) break;
    }
    if (run.count > 0 && run.programmed == run.count)
        r.result = VEM_SUCCESS;
    else if (run.count == 0 && run.skipped == 0 && last_failure == VEM_SUCCESS)
        r.result = VEM_SUCCESS;
    else
        r.result = last_failure != VEM_SUCCESS ? last_failure : int16(VEM_USER_ABORTED);
}

bool run_finished(const RUN_INFO &run) {
    return run.count > 0 && run.next >= run.count;
}
