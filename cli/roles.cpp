// norvak roles NAME: which capcodes of record NAME are each pager's own
// (individual) and which its pagers share; with --individual, made so and
// kept in data/NAME.rol beside the record, whose file stays as it is.
#include "runs/roles.h"
#include "cli/command_parts.h"
#include "cli/commands.h"

#include <cstring>
#include <string>

namespace cli {

int run_roles(const COMMAND_OPTIONS &o) {
    PAGER_INFO record;
    int status = 0;
    if (!take_record(o.name.c_str(), record, status)) return status;
    if (o.given & OPTION_INDIVIDUAL) {
        std::string file = shown_path("data\\" + o.name + ".rol");
        // A capcode that is off reaches no pager: it is nobody's own.
        for (int i = 0; i < 6; ++i)
            if (o.individual[i] && !capcode_in_use(record.capcode_info[i])) {
                fail("--individual " + capcode_list(o.individual) + ": capcode " +
                     std::to_string(i + 1) + " of " + record_file(o.name.c_str()) +
                     " is off, and only a capcode in use is a pager's own; " + file +
                     " is as it was");
                return EXIT_REFUSED;
            }
        ROLES_INFO roles;
        std::memcpy(roles.individual, o.individual, sizeof roles.individual);
        RECORD_SAVE save = write_roles(roles, o.name.c_str());
        int told = tell_save(file, save, "; the roles are as they were");
        if (!save.saved) return told;
    }
    put_text(out, record_file(o.name.c_str()) + ": " + roles_text(o.name.c_str(), record) + "\n");
    return 0;
}

} // namespace cli
