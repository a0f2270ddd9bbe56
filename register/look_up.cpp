#include "register/look_up.h"

#include <cstdlib>

CAPCODES_LOOKED_UP look_up_capcodes(const PAGER_REQUEST &request, bool contents_may_tell) {
    CAPCODES_LOOKED_UP found;
    for (const CAPCODE_INFO &info : request.pager->capcode_info) {
        if (!capcode_in_use(info)) continue;
        long long capcode = std::atoll(info.capcode);
        CAPCODE_HOLDER holder;
        std::string why;
        if (!who_holds(capcode, holder, why) && !why.empty()) {
            found.why = why;
            return found;
        }
        if (!holder.held || request.same_pager) continue;
        const std::string &serial = holder.pager.serial;
        if (!request.serial.empty() && serial == request.serial) continue;
        if (contents_may_tell && (request.serial.empty() || serial.empty())) continue;
        found.status = HELD;
        found.why = held_text(capcode, holder.pager);
        found.capcode = capcode;
        found.holder = holder.pager;
        return found;
    }
    found.status = RESERVED;
    return found;
}
