#pragma once
// The bar code library, zint, loaded only when a label with a bar code is
// drawn as a PDF page (pdf_label.h). Its symbol record changes from one
// release to the next, so the file loaded is the release whose header the
// program was built with (NORVAK_ZINT_FILE, the library's own soname, which
// carries the release).
#include <zint.h>

#include <string>

// Every function of zint that a label's bar code uses, by its own name.
#define NORVAK_ZINT_FUNCTIONS(F)                                                                   \
    F(ZBarcode_Buffer_Vector)                                                                      \
    F(ZBarcode_Create)                                                                             \
    F(ZBarcode_Delete)                                                                             \
    F(ZBarcode_Encode)

struct ZINT_LIBRARY {
#define NORVAK_ZINT_POINTER(name) decltype(&::name) name = nullptr;
    NORVAK_ZINT_FUNCTIONS(NORVAK_ZINT_POINTER)
#undef NORVAK_ZINT_POINTER
};

// The library's functions: valid once load_zint_library() has said so, and
// from then on.
extern const ZINT_LIBRARY &zint;

// Loads the library the first time, and keeps it: "" when `zint` holds its
// functions, else why not: "the bar code library libzint.so.2.11 cannot be
// loaded: <why>". A failed load is tried again the next time. Safe from any
// thread.
std::string load_zint_library();

// Tests: the file loaded from now on in place of the built-in one (null:
// that one again); the library loaded so far is forgotten.
void set_zint_library_name_for_tests(const char *name);
