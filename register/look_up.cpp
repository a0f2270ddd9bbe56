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
        // Else the operator's word names a pager that has none (one with a
        // serial number is named by it), and a read may show it.
        if (serial.empty() || request.serial.empty()) {
            if (request.same_pager && serial.empty()) continue;
            if (contents_may_tell && !request.same_pager) continue;
        }
        found.status = HELD;
        found.why = held_text(capcode, holder.pager);
        found.capcode = capcode;
        found.holder = holder.pager;
        return found;
    }
    found.status = RESERVED;
    return found;
}
