#pragma once
// The roles of a record's capcodes: which are a pager's own (individual:
// no two pagers of the record may share them) and which every pager of the
// record shares (group and all-call capcodes). They are kept beside the
// record in data\NAME.rol, in the record files' own format, so the record
// file stays as it is; without that file a run's advanced capcodes are the
// individual ones, and capcode 1 without a run.
#include "records/pager_info.h"
#include "records/records.h"

#include <string>

extern const RECORD_FILES ROLE_FILES; // NAME.rol, its backup NAME.rlb

// What data\NAME.rol says: the capcodes that are individual.
struct ROLES_INFO {
    bool individual[6] = {};
};

// data\NAME.rol into roles (none individual before it is read); read.file
// tells whether it is there. A file that is there but holds no individual
// key, or one not as the program writes it ("1,3" or "none"), gets its
// fault in *why (empty when it is sound).
RECORD_READ read_roles(ROLES_INFO &roles, const char *name, std::string *why = nullptr);
// roles saved as data\NAME.rol, the version before kept as its backup.
RECORD_SAVE write_roles(const ROLES_INFO &roles, const char *name);

// Where a record's roles came from.
enum ROLES_FROM : int8u {
    ROLES_FROM_FILE,    // data\NAME.rol
    ROLES_FROM_RUN,     // the capcodes that data\NAME.run advances
    ROLES_FROM_DEFAULT, // neither is there: capcode 1
};

// The roles of record NAME's capcodes as they stand.
struct RECORD_ROLES {
    bool individual[6] = {}; // of the capcodes in use only; the others in use are shared
    ROLES_FROM from = ROLES_FROM_DEFAULT;
    // data\NAME.rol is there but could not be taken (it cannot be read, or
    // is not as written): why; the roles are then as if it were not there.
    std::string fault;
};
// data\NAME.rol when it is there and sound, else the capcodes its run
// advances when data\NAME.run can be read, else capcode 1; only capcodes
// in use in record count as individual.
RECORD_ROLES record_roles(const char *name, const PAGER_INFO &record);

// A list of capcode numbers 1 to 6 as the roles file writes it: "1,3";
// "none" when there are none.
std::string capcode_list(const bool capcodes[6]);
// The same read back: false when text is neither "none" nor such a list
// (each 1 to 6, apart by commas, none twice).
bool take_capcode_list(const char *text, bool capcodes[6]);
