// norvak replace S: the pager in the programmer becomes pager S's spare,
// programmed with S's record and S's capcodes as the register has them; S
// is marked replaced and its capcodes are the spare's.
#include "cli/command_parts.h"
#include "cli/commands.h"
#include "image/convert.h"
#include "image/vem.h"
#include "pager/edit.h"
#include "pager/pager_image.h"
#include "register/reservations.h"

#include <string>

namespace cli {

// Every check that needs only the setup, the register and the record comes before the first
// exchange with the programmer, so a refusal there leaves the pager untouched. Then the pager's
// contents are read and kept, the capcodes reserved for it as the spare, and only then is it
// programmed. A step that fails ends the command with its own status.
int run_replace(const COMMAND_OPTIONS &o) {
    SIGNALS_AS_KEYS signals;
    std::string serial = o.operand, why;
    PRINTER_INFO setup;
    int status = 0;
    if (!take_setup(setup, status)) return status;
    PAGER_ROW pager;
    // A false return has two meanings: with why filled the register could not be read, with why
    // empty it has no such pager.
    if (!pager_by_serial(serial, pager, why)) {
        if (!why.empty()) {
            fail("the register cannot be read: " + why + "; nothing was sent");
            return EXIT_CANNOT_READ;
        }
        fail("no pager with serial number " + serial + " in the register; nothing was sent");
        return EXIT_MISSING;
    }
    if (pager.state == "returned" || pager.state == "replaced") {
        fail("pager " + serial + " is " + pager.state +
             ": there is nothing to stand in for; "
             "nothing was sent");
        return EXIT_MISSING;
    }
    PAGER_ROW taken;
    // A serial number is refused only while its pager is still in use; one whose pager is returned
    // or replaced may be given again. Naming S's own serial is refused too, as S is not yet
    // replaced here.
    if (o.given & OPTION_SERIAL) {
        if (pager_by_serial(o.serial, taken, why) && taken.state != "returned" &&
            taken.state != "replaced") {
            fail("serial number " + o.serial + " is pager " + o.serial + "'s already, which is " +
                 taken.state + "; nothing was sent");
            return EXIT_REFUSED;
        }
        if (!why.empty()) {
            fail("the register cannot be read: " + why + "; nothing was sent");
            return EXIT_CANNOT_READ;
        }
    }
    // S's record for everything but the capcodes, which are S's own.
    PAGER_INFO record;
    if (!take_record(pager.record.c_str(), record, status)) return status;
    PAGER_INFO programmed = record_as_programmed(record, setup);
    // Must follow record_as_programmed, whose capcodes it overwrites, and come before the image is
    // made from programmed.
    pager_capcodes(pager, programmed);
    std::string what = record_file(pager.record.c_str());
    if (!is_my_pager(programmed.security_code, setup)) {
        fail("Security Code Mismatch ! (" + what +
             " is not this operator's configuration: its security code is not the setup's); "
             "nothing was sent");
        return EXIT_REFUSED;
    }
    if (!settings_are_choices(programmed, what, "nothing was sent")) return EXIT_REFUSED;
    int8u image[128] = {};
    pager_info_to_data(programmed, image);
    int16u port = exchange_port(o, setup);
    LOG_ENTRY entry;
    entry.operation = "replace";
    entry.record = pager.record.c_str();
    entry.serial = o.serial.c_str();
    PAGER_BEFORE before;
    if (int kept = read_before_programming(o, setup, image, port, entry, before)) return kept;
    tell_held_before(o, before);
    PAGER_REQUEST request;
    request.record = pager.record;
    request.pager = &programmed;
    // The roles come from S's row in the register, not from the record's roles as in run_program.
    for (int i = 0; i < 6; ++i)
        request.individual[i] = pager.individual[i];
    request.serial = o.serial;
    request.held = &before.held;
    // S still has these capcodes in the register, so the request names the pager they are taken
    // over from.
    request.spare_for = pager.id;
    RESERVATION reservation = reserve_capcodes(request);
    if (reservation.status != RESERVED) {
        fail(reservation.why + "; nothing was sent");
        // The pager has already been read, so that read is logged although no programming follows.
        log_read_before(entry, before);
        return reservation.status == HELD ? EXIT_CAPCODE_HELD : EXIT_NOT_SAVED;
    }
    int16 result = program_pager(o, image, port, entry, nullptr, &reservation);
    if (result != VEM_SUCCESS) return result;
    tell(o, "programmed the pager as pager " + serial + "'s spare" +
                (o.serial.empty() ? "" : ", serial number " + o.serial) +
                (o.verify ? ", verified" : "") + "; pager " + serial + " is replaced");
    // The result is not looked at: a label that fails to print leaves the status 0, since the
    // pager is programmed.
    label_programmed(o, setup, pager.record.c_str(), what, programmed, o.serial.c_str(), port,
                     reservation.pager);
    return 0;
}

} // namespace cli
