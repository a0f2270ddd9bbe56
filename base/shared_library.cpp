#include "base/shared_library.h"

#include <dlfcn.h>

namespace {

// The loader's reason for what just failed.
std::string loader_error() {
    const char *why = dlerror();
    return why ? why : "no reason given";
}

} // namespace

std::string load_shared_library(SHARED_LIBRARY &library, const std::function<bool(void *)> &take) {
    std::lock_guard<std::mutex> lock(library.loading);
    if (library.loaded) return "";
    std::string file = library.tests_file.empty() ? library.file : library.tests_file;
    std::string problem = std::string(library.what) + " " + file + " cannot be loaded: ";
    // Kept open for the rest of the run: the next label or register needs it again.
    void *handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return problem + loader_error();
    if (!take(handle)) {
        problem += loader_error();
        dlclose(handle);
        return problem;
    }
    library.loaded = true;
    return "";
}

void set_shared_library_file(SHARED_LIBRARY &library, const char *file) {
    std::lock_guard<std::mutex> lock(library.loading);
    library.tests_file = file ? file : "";
    library.loaded = false;
}
