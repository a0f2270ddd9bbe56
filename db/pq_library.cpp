/*
 * Fills a single table of libpq function pointers at run time, which other code reads through the
 * const reference pq.
 */
#include "db/pq_library.h"
#include "base/shared_library.h"

namespace {

SHARED_LIBRARY library{"PostgreSQL's client library", "libpq.so.5"};
PQ_LIBRARY table; // filled whole, under the library's lock, before it counts as loaded

} // namespace

const PQ_LIBRARY &pq = table;

std::string load_pq_library() {
    return load_shared_library(library, [](void *handle) {
        // Filled apart from the shared table, so leaving before the copy keeps the table as it
        // was.
        PQ_LIBRARY functions;
#define NORVAK_PQ_TAKE(name) NORVAK_TAKE_FUNCTION(functions, handle, name)
        NORVAK_PQ_FUNCTIONS(NORVAK_PQ_TAKE)
#undef NORVAK_PQ_TAKE
        table = functions;
        return true;
    });
}

void set_pq_library_name_for_tests(const char *name) {
    set_shared_library_file(library, name);
}
