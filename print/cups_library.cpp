/*
 * Looks up the libcups functions by name when first asked and publishes them in one table, which
 * the rest of the program can only read.
 */
#include "print/cups_library.h"
#include "base/shared_library.h"

#include <string>

namespace {

SHARED_LIBRARY library{"the printing service's library", "libcups.so.2"};
CUPS_LIBRARY table; // filled whole, under the library's lock, before it counts as loaded

} // namespace

// Bound once to the table itself, so a later load shows through it.
const CUPS_LIBRARY &cups = table;

std::string load_cups_library() {
    return load_shared_library(library, [](void *handle) {
        CUPS_LIBRARY functions;
#define NORVAK_CUPS_TAKE(name) NORVAK_TAKE_FUNCTION(functions, handle, name)
        NORVAK_CUPS_FUNCTIONS(NORVAK_CUPS_TAKE)
#undef NORVAK_CUPS_TAKE
        table = functions;
        return true;
    });
}

void set_cups_library_name_for_tests(const char *name) {
    set_shared_library_file(library, name);
}
