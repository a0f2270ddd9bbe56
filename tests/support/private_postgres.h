#pragma once
// A private PostgreSQL server for the tests of one test program: made with
// initdb in a fresh temporary folder at the first call, reached only over a
// Unix socket in that folder (no TCP), and stopped and removed when the
// program ends, however it ends (a watchdog process does it when the last
// holder of its pipe is gone). Run as root, every PostgreSQL program runs as an
// unprivileged user (nobody), which owns the folder. A machine with no
// PostgreSQL server installed has none: the tests that need it skip
// (PRIVATE_POSTGRES_OR_SKIP).
#include <string>

struct PRIVATE_POSTGRES {
    bool installed = false; // a PostgreSQL server is installed here
    bool running = false;
    std::string why;        // not running: why (what its programs said)
    std::string folder;     // the temporary folder: data/, the socket, the logs
    std::string connection; // its database "norvak" over the socket, as key=value words
};

// The server, started the first time.
const PRIVATE_POSTGRES &private_postgres();

// A fresh database on it, made with createdb: its connection string, or ""
// with why.
std::string private_postgres_database(std::string &why);

// The server stopped at once (pg_ctl -m immediate), as one that goes away
// in the middle of a run, and started again on the same data: false with
// why when it could not be. The tests' server writes nothing through to the
// disk; DURABLE starts it as a shop's server runs, every commit on the disk
// (a benchmark's figures).
bool private_postgres_stop(std::string &why);
bool private_postgres_start(std::string &why, bool durable = false);

// In a test's body or SetUp: the server, or the test skips when none is
// installed and fails when it would not start.
#define PRIVATE_POSTGRES_OR_SKIP()                                                                 \
    do {                                                                                           \
        const PRIVATE_POSTGRES &server_ = private_postgres();                                      \
        if (!server_.installed) GTEST_SKIP() << server_.why;                                       \
        ASSERT_TRUE(server_.running && !server_.connection.empty()) << server_.why;                \
    } while (0)
