// Any bytes as a pager file and as a setup file: the readers must not
// crash, and every text field must end in NUL bytes within its width.
#include "image/vem.h"
#include "pager/edit.h"
#include "platform/headless.h"
#include "records/pager_info.h"
#include "records/printer_info.h"
#include "setup/setup.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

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

const TEXT_FIELD PAGER_TEXTS[] = {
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

const TEXT_FIELD SETUP_TEXTS[] = {
    SETUP_TEXT(security_code),  SETUP_TEXT(monitor_type), SETUP_TEXT(io_port),
    SETUP_TEXT(printer_labels), PRINTER_TEXTS(0),         PRINTER_TEXTS(1),
    PRINTER_TEXTS(2),           PRINTER_TEXTS(3),
};

// Every field holds a text and nothing but NUL bytes after it.
void check(const void *record, const TEXT_FIELD *fields, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const char *text = static_cast<const char *>(record) + fields[i].offset;
        const void *end = std::memchr(text, 0, fields[i].width);
        if (!end) std::abort();
        std::size_t length = std::size_t(static_cast<const char *>(end) - text);
        for (std::size_t j = length; j < fields[i].width; ++j)
            if (text[j]) std::abort();
    }
}

void put(const char *path, const uint8_t *bytes, std::size_t size) {
    FILE *f = std::fopen(path, "wb");
    if (!f) std::abort();
    if (size) std::fwrite(bytes, 1, size, f);
    std::fclose(f);
}

std::filesystem::path folder;

void leave_folder() {
    std::filesystem::remove_all(folder);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    static bool ready = [] {
        headless_start();
        std::string pattern =
            (std::filesystem::temp_directory_path() / "norvak-fuzz.XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        folder = pattern;
        std::filesystem::create_directory(folder / "data");
        std::atexit(leave_folder);
        return true;
    }();
    (void)ready;
    // The readers work in the current directory; the fuzzer keeps its own.
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);

    put("data/fuzz.dat", bytes, size);
    std::memset(&pager_info, 0, sizeof pager_info);
    read_pager("fuzz");
    check(&pager_info, PAGER_TEXTS, sizeof PAGER_TEXTS / sizeof PAGER_TEXTS[0]);

    put("setup.dat", bytes, size);
    std::memset(&printer_info, 0, sizeof printer_info);
    read_printer();
    check(&printer_info, SETUP_TEXTS, sizeof SETUP_TEXTS / sizeof SETUP_TEXTS[0]);

    headless_clear_tones();
    std::filesystem::current_path(previous);
    return 0;
}
