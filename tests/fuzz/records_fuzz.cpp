// Any bytes as a pager file, a setup file and the programming log: the
// readers must not crash, every text field must end in NUL bytes within its
// width, and the log read a record at a time must give what the whole text
// gives. A run's progress file has a target of its own, run_fuzz.
#include "image/vem.h"
#include "log/programming_log.h"
#include "pager/edit.h"
#include "records/pager_info.h"
#include "records/printer_info.h"
#include "setup/setup.h"
#include "term/headless.h"
#include "tests/support/record_texts.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    // The readers work in the current directory; the fuzzer keeps its own.
    std::filesystem::path previous = enter_fuzz_folder();

    put_input("data/fuzz.dat", bytes, size);
    std::memset(&pager_info, 0, sizeof pager_info);
    read_pager("fuzz");
    check_texts(&pager_info, PAGER_TEXTS);

    put_input("setup.dat", bytes, size);
    std::memset(&printer_info, 0, sizeof printer_info);
    read_printer();
    check_texts(&printer_info, SETUP_TEXTS);

    // The log read a record at a time, in blocks of 7 bytes, gives the
    // records of the whole text.
    std::vector<std::vector<std::string>> rows =
        csv_rows(std::string(reinterpret_cast<const char *>(bytes), size));
    put_input("data/log.csv", bytes, size);
    FILE *log = std::fopen("data/log.csv", "rb");
    if (!log) std::abort();
    CSV_READER reader;
    csv_open(reader, log, UINT64_MAX, 7);
    std::size_t read = 0;
    for (; csv_next(reader); ++read)
        if (read == rows.size() || rows[read].empty() ||
            rows[read] !=
                std::vector<std::string>(reader.record.fields.begin(), reader.record.fields.end()))
            std::abort();
    std::fclose(log);
    if (read != rows.size() || reader.failed) std::abort();

    headless_clear_tones();
    std::filesystem::current_path(previous);
    return 0;
}
