#include "db/pq_library.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace {

const char *const LIBRARY = "libpq.so.5";

std::mutex loading;
PQ_LIBRARY table;                // filled whole, under loading, before loaded is set
bool loaded = false;             // under loading
std::string file_name = LIBRARY; // under loading

// Every function of the table from the library at handle; false, with the
// loader's reason waiting in dlerror, at the first one it does not have.
bool take_functions(void *handle, PQ_LIBRARY &functions) {
#define NORVAK_PQ_TAKE(name)                                                                       \
    functions.name = reinterpret_cast<decltype(functions.name)>(dlsym(handle, #name));             \
    if (!functions.name) return false;
    NORVAK_PQ_FUNCTIONS(NORVAK_PQ_TAKE)
#undef NORVAK_PQ_TAKE
    return true;
}

std::string loader_error() {
    const char *why = dlerror();
    return why ? why : "no reason given";
}

} // namespace

const PQ_LIBRARY &pq = table;

std::string load_pq_library() {
    std::lock_guard<std::mutex> lock(loading);
    if (loaded) return "";
    std::string problem = "PostgreSQL's client library " + file_name + " cannot be loaded: ";
    // Kept open for the rest of the run: the register stays connected.
    void *handle = dlopen(file_name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return problem + loader_error();
    PQ_LIBRARY functions;
    if (!take_functions(handle, functions)) {
        problem += loader_error();
        dlclose(handle);
        return problem;
    }
    table = functions;
    loaded = true;
    return "";
}

void set_pq_library_name_for_tests(const char *name) {
    std::lock_guard<std::mutex> lock(loading);
    file_name = name ? name : LIBRARY;
    loaded = false;
}
