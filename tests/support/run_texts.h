#pragma once
// A run's progress file as the program writes it, for tests that begin from
// one: a run of five pagers by 8 from capcode 1, the first two programmed.
#include "tests/support/temp_folder.h"

#include <string>
#include <utility>
#include <vector>

inline const std::string WHOLE_RUN = "begin run\n\tcount=5\n\tstep=8\n\tadvance=1\n\tverify=no\n"
                                     "\tserial_step=1\n\tnext=2\n\ttaken=-1\n\tprogrammed=2\n"
                                     "\tfailed=0\n\tskipped=0\nend run;\n";

// That file with parts of it (`from`) made `to`, its lines ended as on DOS.
inline std::string run_file(const std::vector<std::pair<std::string, std::string>> &changes) {
    std::string run = WHOLE_RUN;
    for (const auto &[from, to] : changes)
        run.replace(run.find(from), from.size(), to);
    return dos(run);
}
inline std::string run_file(const std::string &from = "", const std::string &to = "") {
    return from.empty() ? dos(WHOLE_RUN) : run_file({{from, to}});
}
