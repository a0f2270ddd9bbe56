// norvak label NAME, label --serial S, label --capcode N: a record's label, or
// a pager's from the register, on the setup's printer 1, or its
// printer's bytes in a file (a .pdf file: its page for a printer with a
// driver).
#include "labels/label.h"
#include "cli/command_parts.h"
#include "cli/commands.h"
#include "files/dosfile.h"
#include "pager/edit.h"
#include "records/names.h"
#include "register/reservations.h"
#include "runs/roles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace cli {

namespace {

// The register's pager that --serial or --capcode names; false with the
// status when there is none to label.
bool register_pager(const COMMAND_OPTIONS &o, PAGER_ROW &pager, bool &found, int &status) {
    std::string why;
    found = false;
    if (o.given & OPTION_CAPCODE) {
        CAPCODE_HOLDER holder;
        found = who_holds(o.capcode, holder, why) && holder.held && holder.pager.state.size();
        pager = holder.pager;
        if (!found && why.empty()) {
            fail("capcode " + std::to_string(o.capcode) + " is held by no pager of the register");
            status = EXIT_MISSING;
            return false;
        }
    } else {
        found = pager_by_serial(o.serial, pager, why);
        if (!found && why.empty()) {
            // The record's capcodes beside a serial number would make a
            // label that looks right for a pager that holds others.
            fail("no pager with serial number " + o.serial +
                 " in the register: a label with a serial number is printed only for a pager "
                 "the register knows, with its capcodes");
            status = EXIT_MISSING;
            return false;
        }
    }
    if (!why.empty()) {
        fail("the register cannot be read: " + why);
        status = EXIT_CANNOT_READ;
        return false;
    }
    if (o.operand && !dos_same_name(pager.record, o.name)) {
        fail("pager " + pager_name(pager) + " is of record " + pager.record + ", not " + o.name +
             "; its label is not printed with another record's settings");
        status = EXIT_REFUSED;
        return false;
    }
    return true;
}

// Whether the file is to hold the label's page rather than a label
// printer's bytes: its name ends in .pdf, in any case.
bool wants_page(const char *file) {
    std::string name = file;
    if (name.size() < 4) return false;
    return dos_same_name(name.substr(name.size() - 4), ".pdf");
}

} // namespace

// A label on demand: printed on the setup's printer 1 as after a
// programming, or its printer's bytes written to a file. A pager of the
// register is labelled with the capcodes the register gave it, never the
// record's of today.
int run_label(const COMMAND_OPTIONS &o) {
    PRINTER_INFO setup;
    PAGER_INFO record;
    int status = 0;
    if (!take_setup(setup, status)) return status;
    PAGER_ROW pager;
    bool in_register = false;
    if ((o.given & (OPTION_SERIAL | OPTION_CAPCODE)) &&
        !register_pager(o, pager, in_register, status))
        return status;
    std::string name = in_register ? pager.record : o.name;
    if (!take_record(name.c_str(), record, status)) return status;
    // What a programming of the record sends, as its label would tell it.
    PAGER_INFO programmed = record_as_programmed(record, setup);
    if (in_register) pager_capcodes(pager, programmed);
    std::string serial = in_register ? pager.serial : o.serial;
    LABEL_INFO label{name.c_str(), &programmed, serial.c_str(), today(),
                     in_register ? pager.id : 0};
    // The bar code carries the pager's own capcode.
    RECORD_ROLES roles;
    if (!in_register) roles = record_roles(name.c_str(), programmed);
    const bool *individual = in_register ? pager.individual : roles.individual;
    std::copy(individual, individual + 6, label.individual);
    RECORD_NAMES names = record_names(name.c_str());
    label.names = &names;
    // A label printed again names the holder the customer's list gave.
    if (in_register) {
        std::string why;
        pager_holder(pager.id, label.holder, why);
        if (!why.empty()) fail("warning: the register did not tell the pager's holder: " + why);
    }
    std::string what = in_register ? "pager " + pager_name(pager) : record_file(name.c_str());
    if (!o.out_file) {
        LABEL_PRINTED printed = print_and_log_label(label, setup, exchange_port(o, setup));
        if (printed.log_error) tell_unlogged(printed.log_error, "label");
        if (!printed.printed) {
            fail("the label of " + what + " was not printed: " + printed.problem);
            return EXIT_UNAVAILABLE;
        }
        if (!printed.unmarked.empty())
            fail("warning: the register did not record the label: " + printed.unmarked);
        tell(o, "label of " + what + " printed on " + printed.where);
        return 0;
    }
    const PRINTER_ENTRY &printer = label_printer(setup);
    bool page = wants_page(o.out_file);
    std::string bytes;
    if (page) {
        if (std::string why = pdf_label(label_page(label), bytes); !why.empty()) {
            fail("the label's page of " + what + " cannot be made: " + why);
            return EXIT_UNAVAILABLE;
        }
    } else {
        bytes = label_bytes(label, printer.model);
    }
    if (bytes.empty()) {
        fail("printer 1 of the setup is \"" + label_text(printer.model) +
             "\", neither STANDARD nor INTERMEC: there is no label for it");
        return EXIT_CONFIG;
    }
    if (std::strcmp(o.out_file, "-") == 0) {
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        return 0;
    }
    FILE *file = std::fopen(o.out_file, "wb");
    bool written = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    int error = errno;
    if (file && std::fclose(file) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        fail("cannot write " + std::string(o.out_file) + ": " + std::strerror(error));
        return EXIT_OUTPUT;
    }
    if (page)
        tell(o,
             "the label of " + what + " as a page for a printer with a driver is in " + o.out_file);
    else
        tell(o,
             "the label of " + what + " for a " + printer.model + " printer is in " + o.out_file);
    return 0;
}

} // namespace cli
