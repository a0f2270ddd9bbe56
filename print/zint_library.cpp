/*
 * Fills one table of bar code functions from a library loaded at run time; load_zint_library must
 * succeed before anything is called through zint.
 */
#include "print/zint_library.h"
#include "base/shared_library.h"

namespace {

SHARED_LIBRARY library{"the bar code library", NORVAK_ZINT_FILE};
ZINT_LIBRARY table; // filled whole, under the library's lock, before it counts as loaded

} // namespace

const ZINT_LIBRARY &zint = table;

std::string load_zint_library() {
    return load_shared_library(library, [](void *handle) {
        // Gathered in a local first, so leaving early would not touch table.
        ZINT_LIBRARY functions;
#define NORVAK_ZINT_TAKE(name) NORVAK_TAKE_FUNCTION(functions, handle, name)
        NORVAK_ZINT_FUNCTIONS(NORVAK_ZINT_TAKE)
#undef NORVAK_ZINT_TAKE
        table = functions;
        return true;
    });
}

void set_zint_library_name_for_tests(const char *name) {
    set_shared_library_file(library, name);
}
