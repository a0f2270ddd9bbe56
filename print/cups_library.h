#pragma once
// The printing service's library, libcups, loaded only when a label goes to a
// print queue: a start that prints nothing does not pay for it and the 28
// libraries it brings. The headers give the types and the prototypes; the
// functions come from the library at that moment, into one table.
#include <cups/cups.h>

#include <string>

// Every function of libcups that the print queues use, by its own name.
#define NORVAK_CUPS_FUNCTIONS(F)                                                                   \
    F(cupsCancelJob2)                                                                              \
    F(cupsDoRequest)                                                                               \
    F(cupsEncryption)                                                                              \
    F(cupsFinishDocument)                                                                          \
    F(cupsLastError)                                                                               \
    F(cupsLastErrorString)                                                                         \
    F(cupsServer)                                                                                  \
    F(cupsSetPasswordCB2)                                                                          \
    F(cupsSetServer)                                                                               \
    F(cupsStartDocument)                                                                           \
    F(cupsUser)                                                                                    \
    F(cupsWriteRequestData)                                                                        \
    F(httpAddrFamily)                                                                              \
    F(httpAddrFreeList)                                                                            \
    F(httpAddrGetList)                                                                             \
    F(httpAddrLength)                                                                              \
    F(httpAssembleURIf)                                                                            \
    F(httpClose)                                                                                   \
    F(httpConnect2)                                                                                \
    F(httpError)                                                                                   \
    F(httpGetFd)                                                                                   \
    F(httpGetStatus)                                                                               \
    F(httpSetTimeout)                                                                              \
    F(ippAddString)                                                                                \
    F(ippAddStrings)                                                                               \
    F(ippDelete)                                                                                   \
    F(ippFindAttribute)                                                                            \
    F(ippGetBoolean)                                                                               \
    F(ippGetCount)                                                                                 \
    F(ippGetInteger)                                                                               \
    F(ippGetString)                                                                                \
    F(ippNewRequest)                                                                               \
    F(ippPort)

struct CUPS_LIBRARY {
#define NORVAK_CUPS_POINTER(name) decltype(&::name) name = nullptr;
    NORVAK_CUPS_FUNCTIONS(NORVAK_CUPS_POINTER)
#undef NORVAK_CUPS_POINTER
};

// The library's functions, where a build that linked libcups would have
// them: valid once load_cups_library() has said so, and from then on.
extern const CUPS_LIBRARY &cups;

// Loads the library the first time, and keeps it: "" when `cups` holds its
// functions, else why not, as the label's problem: "the printing service's
// library libcups.so.2 cannot be loaded: <why>". A failed load is tried again
// the next time (the library may have been installed meanwhile). Safe from
// any thread.
std::string load_cups_library();

// Tests: the file loaded from now on in place of libcups.so.2 (null:
// libcups.so.2 again); the library loaded so far is forgotten.
void set_cups_library_name_for_tests(const char *name);
