/*
 * Looks up SQLite's functions by name in the loaded library and gathers them in one table, reached
 * elsewhere through a const reference.
 */
#include "db/sqlite_library.h"
#include "base/shared_library.h"

namespace {

SHARED_LIBRARY library{"SQLite's library", "libsqlite3.so.0"};
SQLITE_LIBRARY table; // filled whole, under the library's lock, before it counts as loaded

} // namespace

const SQLITE_LIBRARY &sqlite = table;

std::string load_sqlite_library() {
    return load_shared_library(library, [](void *handle) {
        SQLITE_LIBRARY functions;
#define NORVAK_SQLITE_TAKE(name) NORVAK_TAKE_FUNCTION(functions, handle, name)
        NORVAK_SQLITE_FUNCTIONS(NORVAK_SQLITE_TAKE)
#undef NORVAK_SQLITE_TAKE
        table = functions;
        return true;
    });
}

// The table is not cleared here: its old pointers stay until the next load copies over them.
void set_sqlite_library_name_for_tests(const char *name) {
    set_shared_library_file(library, name);
}
