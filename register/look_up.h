#pragma once
// Before anything goes to the programmer: whether the register gives a
// capcode of a programming about to be done to a pager that cannot be the
// one in the programmer, so that such a pager is refused before even the
// read that programming begins with.
#include "register/reservations.h"

#include <string>

struct CAPCODES_LOOKED_UP {
    RESERVE_STATUS status = NO_REGISTER; // RESERVED: nothing stands against the programming
    std::string why;                     // HELD: who has the capcode; NO_REGISTER: why not
    long long capcode = -1;              // HELD: the capcode
    PAGER_ROW holder;                    // HELD: the pager that has it
};

// Each individual capcode in use of request.pager that a pager of the
// register holds, looked at as reserve_capcodes would: a holder with the
// request's serial stands against nothing; nor, unless both have a serial
// (two serials are two pagers), does a holder without a serial that
// same_pager says is this pager, or, with contents_may_tell (a read before
// the programming will show what the pager holds) and without same_pager,
// one that the read may show to be. A holder with a serial is this pager
// only by its serial, whatever same_pager says. The register is not changed.
CAPCODES_LOOKED_UP look_up_capcodes(const PAGER_REQUEST &request, bool contents_may_tell);
