// norvak name NAME: the customer line and the capcodes' names that the
// labels of record NAME print; with --customer or --capcode K, set (an
// empty TEXT clears it) and kept in data/NAME.nam beside the record, whose
// file stays as it is.
#include "cli/command_parts.h"
#include "cli/commands.h"
#include "records/names.h"

#include <string>

namespace cli {

namespace {

// A name as given, without the spaces around it.
std::string trimmed(const std::string &text) {
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace

int run_name(const COMMAND_OPTIONS &o) {
    PAGER_INFO record;
    int status = 0;
    if (!take_record(o.name.c_str(), record, status)) return status;
    if (o.given & (OPTION_CUSTOMER | OPTION_CAPCODE)) {
        std::string file = shown_path("data\\" + o.name + NAME_FILES.data);
        RECORD_NAMES names;
        std::string why;
        RECORD_READ read = read_names(names, o.name.c_str(), &why);
        // A file that cannot be read is not written over: the names it
        // holds would be lost.
        if (read.file == RECORD_UNREADABLE) {
            fail("cannot read " + file + ": " + why + "; the names are as they were");
            return EXIT_CANNOT_READ;
        }
        std::string customer = trimmed(o.customer);
        std::string capcode_name = trimmed(o.name_text ? o.name_text : "");
        std::string fault;
        if (o.given & OPTION_CUSTOMER) {
            if (!(fault = name_fault(customer, CUSTOMER_LENGTH)).empty())
                return usage_error("--customer " + shown(customer.c_str()) + ": " + fault);
            names.customer = customer;
        }
        if (o.given & OPTION_CAPCODE) {
            if (!(fault = name_fault(capcode_name, CAPCODE_NAME_LENGTH)).empty())
                return usage_error("the name of capcode " + std::to_string(o.capcode) + ", " +
                                   shown(capcode_name.c_str()) + ": " + fault);
            names.capcode[o.capcode - 1] = capcode_name;
        }
        RECORD_SAVE save = write_names(names, o.name.c_str(), &read.stamp);
        int told = tell_save(file, save, "; the names are as they were");
        if (!save.saved) return told;
    }
    put_text(out, record_file(o.name.c_str()) + ": " + names_text(o.name.c_str(), record) + "\n");
    return 0;
}

} // namespace cli
