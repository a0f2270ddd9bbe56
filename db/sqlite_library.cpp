#include "db/sqlite_library.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace {

const char *const LIBRARY = "libsqlite3.so.0";

std::mutex loading;
SQLITE_LIBRARY table;            // filled whole, under loading, before loaded is set
bool loaded = false;             // under loading
std::string file_name = LIBRARY; // under loading

// Every function of the table from the library at handle; false, with the
// loader's reason waiting in dlerror, at the first one it does not have.
bool take_functions(void *handle, SQLITE_LIBRARY &functions) {
#define NORVAK_SQLITE_TAKE(name)                                                                   \
    functions.name = reinterpret_cast<decltype(functions.name)>(dlsym(handle, #name));             \
    if (!functions.name) return false;
    NORVAK_SQLITE_FUNCTIONS(NORVAK_SQLITE_TAKE)
#undef NORVAK_SQLITE_TAKE
    return true;
}

std::string loader_error() {
    const char *why = dlerror();
    return why ? why : "no reason given";
}

} // namespace

const SQLITE_LIBRARY &sqlite = table;

std::string load_sqlite_library() {
    std::lock_guard<std::mutex> lock(loading);
    if (loaded) return "";
    std::string problem = "SQLite's library " + file_name + " cannot be loaded: ";
    // Kept open for the rest of the run: the register stays open.
    void *handle = dlopen(file_name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return problem + loader_error();
    SQLITE_LIBRARY functions;
    if (!take_functions(handle, functions)) {
        problem += loader_error();
        dlclose(handle);
        return problem;
    }
    table = functions;
    loaded = true;
    return "";
}

void set_sqlite_library_name_for_tests(const char *name) {
    std::lock_guard<std::mutex> lock(loading);
    file_name = name ? name : LIBRARY;
    loaded = false;
}
