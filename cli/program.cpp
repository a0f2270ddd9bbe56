// norvak program NAME, norvak program --image FILE: a record, as F6 sends
// it, or a kept image into the pager, once what the pager held is kept and
// the pager's own capcodes are reserved for it in the register; the label
// after it when the setup asks.
#include "cli/command_parts.h"
#include "cli/commands.h"
#include "image/convert.h"
#include "image/vem.h"
#include "pager/edit.h"
#include "pager/pager_image.h"
#include "register/look_up.h"
#include "runs/roles.h"

#include <cstring>
#include <string>

namespace cli {

namespace {

// A programming the register refuses, told; its status. Another pager that
// holds a capcode is told with who it is; a register that could not be
// used, with why, `after` and the status `unused`.
int tell_refused_capcodes(RESERVE_STATUS status, const std::string &why, const char *after,
                          int unused) {
    if (status == HELD) {
        fail(why + "; nothing was programmed");
        return EXIT_CAPCODE_HELD;
    }
    fail(why + after);
    return unused;
}

} // namespace

int run_program(const COMMAND_OPTIONS &o) {
    SIGNALS_AS_KEYS signals;
    PRINTER_INFO setup;
    int status = 0;
    if (!take_setup(setup, status)) return status;
    int8u own;
    std::string what;
    // As a programming before any read: what no field holds goes as zero.
    int8u image[128] = {};
    PAGER_INFO programmed; // what the label tells
    if (o.image) {
        if (!take_image(o.image, "; nothing was sent", image, status)) return status;
        char code[sizeof(PAGER_INFO::security_code)];
        data_to_security_code(code, image);
        own = is_my_pager(code, setup);
        what = o.image;
        std::memset(&programmed, 0, sizeof programmed);
        data_to_pager_info(image, programmed);
    } else {
        PAGER_INFO record;
        if (!take_record(o.name.c_str(), record, status)) return status;
        own = is_my_pager(record.security_code, setup);
        // Exactly what F6 sends for this record on a form just opened.
        programmed = record_as_programmed(record, setup);
        if (own)
            for (const std::string &change : frame_changes(record, programmed))
                tell(o, change + ", into the frame of capcode 1, as on the form");
        pager_info_to_data(programmed, image);
        what = record_file(o.name.c_str());
    }
    if (!own) {
        fail("Security Code Mismatch ! (" + what +
             " is not this operator's configuration: its security code is not the setup's); "
             "nothing was sent");
        return EXIT_REFUSED;
    }
    if (!settings_are_choices(programmed, what, "nothing was sent")) return EXIT_REFUSED;
    // The pager's own capcodes: the record's roles; an image, which names no
    // record, has capcode 1 as its own.
    PAGER_REQUEST request;
    request.record = o.image ? "" : o.name;
    request.pager = &programmed;
    if (o.image) {
        request.individual[0] = true;
    } else {
        RECORD_ROLES roles = record_roles(o.name.c_str(), programmed);
        if (!roles.fault.empty())
            fail("warning: " + shown_path("data\\" + o.name) + ".rol is not taken: " + roles.fault +
                 "; the record's roles are as without it");
        std::memcpy(request.individual, roles.individual, sizeof request.individual);
    }
    request.serial = o.serial;
    request.same_pager = o.same_pager;
    // A pager that no read could show to be the one the register gives the
    // capcodes to is refused before anything goes to the programmer.
    CAPCODES_LOOKED_UP looked = look_up_capcodes(request, true);
    if (looked.status == HELD && o.same_pager && !looked.holder.serial.empty()) {
        const std::string &serial = looked.holder.serial;
        fail(looked.why + "; nothing was programmed: pager " + serial +
             " is named by its serial number (--serial " + serial + "), not by --same-pager");
        return EXIT_CAPCODE_HELD;
    }
    if (looked.status != RESERVED)
        return tell_refused_capcodes(looked.status, looked.why, "; nothing was sent",
                                     EXIT_CANNOT_READ);
    int16u port = exchange_port(o, setup);
    LOG_ENTRY entry;
    entry.operation = "program";
    entry.record = o.image ? "" : o.name.c_str();
    entry.serial = o.serial.c_str();
    // What the pager holds is kept first, and another operator's pager is
    // left as it is unless the operator says so.
    PAGER_BEFORE before;
    if (int kept = read_before_programming(o, setup, image, port, entry, before)) return kept;
    // What it holds can make it the pager that has the capcodes.
    request.held = &before.held;
    RESERVATION reservation = reserve_capcodes(request);
    if (reservation.status != RESERVED) {
        log_read_before(entry, before);
        return tell_refused_capcodes(reservation.status, reservation.why,
                                     "; nothing was programmed", EXIT_NOT_SAVED);
    }
    tell_held_before(o, before);
    int16 result = program_pager(o, image, port, entry, nullptr, &reservation);
    if (result != VEM_SUCCESS) return result;
    tell(o, "programmed " + what + " into the pager" + (o.verify ? " and verified it" : ""));
    label_programmed(o, setup, o.image ? o.image : o.name.c_str(), what, programmed,
                     o.serial.c_str(), port, reservation.pager);
    return 0;
}

} // namespace cli
