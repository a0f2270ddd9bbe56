// norvak return S: pager S is back in the shop; its individual capcodes are
// free to be given again.
#include "cli/command_parts.h"
#include "cli/commands.h"
#include "register/reservations.h"

#include <string>

namespace cli {

// Works on the register alone: neither the setup nor the programmer is used, so the pager need not
// be at hand. The row is looked up, refused if already closed, marked returned, and then read for
// the capcodes to tell.
int run_return(const COMMAND_OPTIONS &o) {
    std::string serial = o.operand, why;
    PAGER_ROW pager;
    if (!pager_by_serial(serial, pager, why)) {
        if (!why.empty()) {
            fail("the register cannot be read: " + why);
            return EXIT_CANNOT_READ;
        }
        fail("no pager with serial number " + serial + " in the register");
        return EXIT_MISSING;
    }
    if (pager.state == "returned" || pager.state == "replaced") {
        fail("pager " + serial + " is " + pager.state + " already; it holds no capcodes");
        return EXIT_MISSING;
    }
    RECORDED recorded = return_pager(pager);
    // A log that could not be written is told but does not change the status; only a filled why
    // makes the return fail.
    if (recorded.log_error) tell_unlogged(recorded.log_error, "return");
    if (!recorded.why.empty()) {
        fail("pager " + serial + " was not marked returned: " + recorded.why);
        return EXIT_NOT_SAVED;
    }
    std::string freed;
    // Shared capcodes and empty places are left out: with 1 and 3 individual, holding 1234567 and
    // 1234583, the text is "1234567, 1234583".
    for (int i = 0; i < 6; ++i)
        if (pager.individual[i] && !pager.capcode[i].empty())
            freed += (freed.empty() ? "" : ", ") + pager.capcode[i];
    tell(o, "pager " + serial + " returned" +
                (freed.empty() ? "; it held no individual capcode" : "; free again: " + freed));
    return 0;
}

} // namespace cli
