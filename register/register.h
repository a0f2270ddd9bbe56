#pragma once
// The register of the shop's pagers: every read, programming, verify, label
// and run step the programming log holds, and each pager programmed with its
// capcodes, so that no individual capcode is ever given to two pagers. It
// is a SQLite file, data/register.db by default, or a PostgreSQL server
// that several benches share.
#include "db/database.h"

#include <string>

// Where the register is: NORVAK_REGISTER when set (a libpq connection
// string, or the path of a SQLite file that benches on one machine share),
// else the first line of register.cfg beside setup.dat, else
// data/register.db.
std::string register_target();
// Whether the register is a file that is not there yet (nothing has been
// registered on this bench).
bool register_missing();

// The register, open and its tables made, for the rest of the run; null,
// with why (its path or server named, never a password), when it cannot be
// opened. The first open of a register by a data folder takes that folder's
// data/log.csv into it, nothing lost.
DATABASE *register_db(std::string &why);
// Closes it (a test, or a target that changed).
void register_close();

// This bench's name in the register: NORVAK_BENCH, else the host's name.
std::string register_bench();
