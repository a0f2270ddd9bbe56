#pragma once
// A library of the system that the program is built against but does not
// link: loaded the first time the work that needs it comes (a label to a
// queue, a label's page, a register), and kept. Each one's functions come
// into a table of its own (print/cups_library.h, print/cairo_library.h,
// print/zint_library.h, db/sqlite_library.h, db/pq_library.h); this is the
// loading they share.
#include <dlfcn.h>

#include <functional>
#include <mutex>
#include <string>

struct SHARED_LIBRARY {
    const char *what;       // as the operator is told: "the printing service's library"
    const char *file;       // the file loaded, "libcups.so.2"
    std::mutex loading;     // guards what follows
    bool loaded = false;    // the table holds the library's functions
    std::string tests_file; // tests: loaded in place of file when not empty

    SHARED_LIBRARY(const char *shown_as, const char *file_name) : what(shown_as), file(file_name) {}
};

// Loads library the first time, and keeps it: "" once take (which fills the
// library's table from the handle, false at the first function it lacks)
// has said so, else why not, as the work's problem: "<what> <file> cannot
// be loaded: <why>". A failed load is tried again the next time (the
// library may have been installed meanwhile). Safe from any thread.
std::string load_shared_library(SHARED_LIBRARY &library, const std::function<bool(void *)> &take);

// Tests: the file loaded from now on in place of the library's own (null:
// its own again); the library loaded so far is forgotten.
void set_shared_library_file(SHARED_LIBRARY &library, const char *file);

// One function of a table by its own name, from handle: the statement
// returns false from the filling function when the library lacks it.
#define NORVAK_TAKE_FUNCTION(table, handle, name)                                                  \
    (table).name = reinterpret_cast<decltype((table).name)>(dlsym(handle, #name));                 \
    if (!(table).name) return false;
