// A register on a PostgreSQL server that several benches share.
#include "db/database.h"
#include "db/drivers.h"

struct POSTGRES_DB {};

POSTGRES_DB *postgres_open(const std::string &target, std::string &why) {
    why = db_shown(target) + ": PostgreSQL registers are not built in yet";
    return nullptr;
}

void postgres_close(POSTGRES_DB *db) {
    delete db;
}

DB_RESULT postgres_run(POSTGRES_DB *, const std::string &, const std::vector<DB_VALUE> &, DB_EACH,
                       void *) {
    return DB_RESULT{DB_FAILED, "PostgreSQL registers are not built in yet", {}, 0};
}

DB_RESULT postgres_script(POSTGRES_DB *, const std::string &) {
    return DB_RESULT{DB_FAILED, "PostgreSQL registers are not built in yet", {}, 0};
}
