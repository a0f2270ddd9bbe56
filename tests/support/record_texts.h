#pragma once
// What the fuzz targets check of the two records and where they work: every
// text field of pager_info and printer_info holds a text and nothing but NUL
// bytes after it, within its width; a folder of their own that goes at exit.
#include "records/pager_info.h"
#include "records/printer_info.h"
#include "term/headless.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

struct TEXT_FIELD {
    std::size_t offset;
    std::size_t width;
};

#define PAGER_TEXT(member)                                                                         \
    { offsetof(PAGER_INFO, member), sizeof(PAGER_INFO::member) }
#define CAPCODE_TEXT(i, member)                                                                    \
    {                                                                                              \
        offsetof(PAGER_INFO, capcode_info) + i * sizeof(CAPCODE_INFO) +                            \
            offsetof(CAPCODE_INFO, member),                                                        \
            sizeof(CAPCODE_INFO::member)                                                           \
    }
#define CAPCODE_TEXTS(i)                                                                           \
    CAPCODE_TEXT(i, capcode), CAPCODE_TEXT(i, capcode_on), CAPCODE_TEXT(i, capcode_a),             \
        CAPCODE_TEXT(i, capcode_b), CAPCODE_TEXT(i, capcode_c), CAPCODE_TEXT(i, capcode_d)

inline const TEXT_FIELD PAGER_TEXTS[] = {
    PAGER_TEXT(security_code),
    PAGER_TEXT(frequency),
    PAGER_TEXT(message[0]),
    PAGER_TEXT(message[1]),
    PAGER_TEXT(message[2]),
    PAGER_TEXT(user_message[0]),
    PAGER_TEXT(user_message[1]),
    PAGER_TEXT(user_message[2]),
    PAGER_TEXT(user_message[3]),
    PAGER_TEXT(user_message[4]),
    CAPCODE_TEXTS(0),
    CAPCODE_TEXTS(1),
    CAPCODE_TEXTS(2),
    CAPCODE_TEXTS(3),
    CAPCODE_TEXTS(4),
    CAPCODE_TEXTS(5),
    PAGER_TEXT(out_of_range),
    PAGER_TEXT(baud_rate),
    PAGER_TEXT(pocsag_logic),
    PAGER_TEXT(error_indicator),
    PAGER_TEXT(number_of_beep),
    PAGER_TEXT(alarm_time),
    PAGER_TEXT(user_msg_code),
};

#define SETUP_TEXT(member)                                                                         \
    { offsetof(PRINTER_INFO, member), sizeof(PRINTER_INFO::member) }
#define PRINTER_TEXT(i, member)                                                                    \
    {                                                                                              \
        offsetof(PRINTER_INFO, info) + i * sizeof(PRINTER_ENTRY) +                                 \
            offsetof(PRINTER_ENTRY, member),                                                       \
            sizeof(PRINTER_ENTRY::member)                                                          \
    }
#define PRINTER_TEXTS(i) PRINTER_TEXT(i, model), PRINTER_TEXT(i, port), PRINTER_TEXT(i, speed)

inline const TEXT_FIELD SETUP_TEXTS[] = {
    SETUP_TEXT(security_code),  SETUP_TEXT(monitor_type), SETUP_TEXT(io_port),
    SETUP_TEXT(printer_labels), PRINTER_TEXTS(0),         PRINTER_TEXTS(1),
    PRINTER_TEXTS(2),           PRINTER_TEXTS(3),
};

// Ends the run with what went wrong, for the fuzzer to keep the input.
[[noreturn]] inline void fuzz_fail(const char *what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// Every field of record holds a text and nothing but NUL bytes after it.
template <std::size_t N> void check_texts(const void *record, const TEXT_FIELD (&fields)[N]) {
    for (const TEXT_FIELD &f : fields) {
        const char *text = static_cast<const char *>(record) + f.offset;
        const char *end = static_cast<const char *>(std::memchr(text, 0, f.width));
        if (!end) fuzz_fail("a record field lost its terminator");
        for (; end < text + f.width; ++end)
            if (*end) fuzz_fail("a record field holds bytes after its text");
    }
}

// A folder of the target's own, in memory where there is a memory disk
// (nearly every input may save a record), removed when the run ends.
inline const std::filesystem::path &fuzz_folder() {
    // Never destroyed: the removal at exit still needs it.
    static const std::filesystem::path *folder = [] {
        std::filesystem::path under = std::filesystem::is_directory("/dev/shm")
                                          ? std::filesystem::path("/dev/shm")
                                          : std::filesystem::temp_directory_path();
        std::string pattern = (under / "norvak-fuzz.XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        std::atexit([] { std::filesystem::remove_all(fuzz_folder()); });
        return new std::filesystem::path(pattern);
    }();
    return *folder;
}

// The fuzz folder made the current one, with data/ in it and the headless
// platform started the first time; the folder it was.
inline std::filesystem::path enter_fuzz_folder() {
    static bool ready = [] {
        headless_start();
        std::filesystem::create_directory(fuzz_folder() / "data");
        return true;
    }();
    (void)ready;
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(fuzz_folder());
    return previous;
}

// The input as the file at path.
inline void put_input(const char *path, const uint8_t *bytes, std::size_t size) {
    FILE *f = std::fopen(path, "wb");
    if (!f) std::abort();
    if (size) std::fwrite(bytes, 1, size, f);
    std::fclose(f);
}
