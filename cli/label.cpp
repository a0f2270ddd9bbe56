// norvak label NAME: record NAME's label on the setup's printer 1, or its
// printer's bytes in a file.
#include "labels/label.h"
#include "cli/command_parts.h"
#include "cli/commands.h"
#include "pager/edit.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace cli {

// A label on demand: printed on the setup's printer 1 as after a
// programming, or its printer's bytes written to a file.
int run_label(const COMMAND_OPTIONS &o) {
    PRINTER_INFO setup;
    PAGER_INFO record;
    int status = 0;
    if (!take_setup(setup, status) || !take_record(o.name.c_str(), record, status)) return status;
    // What a programming of the record sends, as its label would tell it.
    PAGER_INFO programmed = record_as_programmed(record, setup);
    LABEL_INFO label{o.name.c_str(), &programmed, o.serial.c_str(), today()};
    std::string what = record_file(o.name.c_str());
    if (!o.out_file) {
        LABEL_PRINTED printed = print_and_log_label(label, setup, exchange_port(o, setup));
        if (printed.log_error) tell_unlogged(printed.log_error, "label");
        if (!printed.printed) {
            fail("the label of " + what + " was not printed: " + printed.problem);
            return EXIT_UNAVAILABLE;
        }
        tell(o, "label of " + what + " printed on " + printed.where);
        return 0;
    }
    const PRINTER_ENTRY &printer = label_printer(setup);
    std::string bytes = label_bytes(label, printer.model);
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
    tell(o, "the label of " + what + " for a " + printer.model + " printer is in " + o.out_file);
    return 0;
}

} // namespace cli
