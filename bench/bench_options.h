#pragma once
// The command line of a benchmark that measures the program: a count (its
// runs or rounds), --quick for the suite's smoke test (one of each, short
// waits), --program PATH to measure another build of norvak beside this one.
#include <algorithm>
#include <cstdlib>
#include <string>

struct BENCH_OPTIONS {
    bool quick = false;
    int count;
    std::string program;
};

inline BENCH_OPTIONS bench_options(int argc, char **argv, int count, const char *program) {
    BENCH_OPTIONS o{false, count, program};
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--quick")
            o.quick = true;
        else if (arg == "--program" && i + 1 < argc)
            o.program = argv[++i];
        else
            o.count = std::max(1, std::atoi(argv[i]));
    }
    if (o.quick) o.count = 1;
    return o;
}
