/*
 * Fills one table of cairo's functions from the shared library on demand; callers reach them
 * through a read-only reference to it.
 */
#include "print/cairo_library.h"
#include "base/shared_library.h"

namespace {

SHARED_LIBRARY library{"the drawing library", "libcairo.so.2"};
CAIRO_LIBRARY table; // filled whole, under the library's lock, before it counts as loaded

} // namespace

const CAIRO_LIBRARY &cairo = table;

std::string load_cairo_library() {
    return load_shared_library(library, [](void *handle) {
        // Filled apart from the table, which is then replaced in one assignment.
        CAIRO_LIBRARY functions;
#define NORVAK_CAIRO_TAKE(name) NORVAK_TAKE_FUNCTION(functions, handle, name)
        NORVAK_CAIRO_FUNCTIONS(NORVAK_CAIRO_TAKE)
#undef NORVAK_CAIRO_TAKE
        table = functions;
        return true;
    });
}

void set_cairo_library_name_for_tests(const char *name) {
    set_shared_library_file(library, name);
}
