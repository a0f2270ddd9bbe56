#include "register/look_up.h"

#include <cstdlib>

CAPCODES_LOOKED_UP look_up_capcodes(const PAGER_REQUEST &request, bool contents_may_tell) {
    CAPCODES_LOOKED_UP found;
    for (int i = 0; i < 6; ++i) {
        const CAPCODE_INFO &info = request.pager->capcode_info[i];
        if (!request.individual[i] || !capcode_in_use(info)) continue;
        long long capcode = std::atoll(info.capcode);
        CAPCODE_HOLDER holder;
        std::string why;
        if (!who_holds(capcode, holder, why) && !why.empty()) {
            found.why = why;
            return found;
        }
        if (!holder.held) continue;
        const std::string &serial = holder.pager.serial;
        if (!request.serial.empty() && serial == request.serial) continue;
        // Two serial numbers tell two pagers apart, whatever else is said.
        bool apart = !request.serial.empty() && !serial.empty();
        if (!apart && (request.same_pager || contents_may_tell)) continue;
        found.status = HELD;
        found.why = held_text(capcode, holder.pager);
        found.capcode = capcode;
        found.holder = holder.pager;
        return found;
    }
    found.status = RESERVED;
    return found;
}
