#pragma once
// PostgreSQL's client library, libpq, loaded when a register on a server is
// first opened: a bench with its register in a file never loads it. The
// header gives the types and the prototypes; the functions come from the
// library at that moment, into one table.
#include <libpq-fe.h>

#include <string>

// Every function of libpq that the register's connections use, by its own
// name.
#define NORVAK_PQ_FUNCTIONS(F)                                                                     \
    F(PQclear)                                                                                     \
    F(PQcmdStatus)                                                                                 \
    F(PQcmdTuples)                                                                                 \
    F(PQconnectdbParams)                                                                           \
    F(PQconninfoFree)                                                                              \
    F(PQconninfoParse)                                                                             \
    F(PQerrorMessage)                                                                              \
    F(PQexec)                                                                                      \
    F(PQexecParams)                                                                                \
    F(PQfinish)                                                                                    \
    F(PQfreemem)                                                                                   \
    F(PQgetResult)                                                                                 \
    F(PQgetisnull)                                                                                 \
    F(PQgetlength)                                                                                 \
    F(PQgetvalue)                                                                                  \
    F(PQnfields)                                                                                   \
    F(PQntuples)                                                                                   \
    F(PQresultErrorField)                                                                          \
    F(PQresultErrorMessage)                                                                        \
    F(PQresultStatus)                                                                              \
    F(PQsendQueryParams)                                                                           \
    F(PQsetNoticeProcessor)                                                                        \
    F(PQsetSingleRowMode)                                                                          \
    F(PQstatus)

struct PQ_LIBRARY {
#define NORVAK_PQ_POINTER(name) decltype(&::name) name = nullptr;
    NORVAK_PQ_FUNCTIONS(NORVAK_PQ_POINTER)
#undef NORVAK_PQ_POINTER
};

// The library's functions: valid once load_pq_library() has said so, and
// from then on.
extern const PQ_LIBRARY &pq;

// Loads the library the first time, and keeps it: "" when `pq` holds its
// functions, else why not: "PostgreSQL's client library libpq.so.5 cannot
// be loaded: <why>". A failed load is tried again the next time. Safe from
// any thread.
std::string load_pq_library();

// Tests: the file loaded from now on in place of libpq.so.5 (null:
// libpq.so.5 again); the library loaded so far is forgotten.
void set_pq_library_name_for_tests(const char *name);
