// Any bytes as a setup file, then any keyboard bytes on the setup screen:
// no field is ever drawn past its brackets, every record field ends in NUL
// bytes within its width, and leaving gives back the screen it covered.
//
// Input: two bytes give the length of the setup file (low byte first), then
// the file, then the keys as the keyboard delivers them.
#include "records/printer_info.h"
#include "setup/setup.h"
#include "term/headless.h"
#include "tests/support/default_record.h"
#include "tests/support/record_texts.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// While the setup window is the newest (no help window over it), every
// field stands inside its brackets.
void check_brackets() {
    if (screen_text(8, 17, 1) != "\xBA") return;
    for (const SETUP_PLACE &p : SETUP_FIELD_PLACES)
        if (screen_text(p.row, p.col - 1, 1) != "[" ||
            screen_text(p.row, p.col + p.width, 1) != "]")
            fuzz_fail("a field was drawn past its brackets");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(fuzz_folder());

    std::size_t file_size = size >= 2 ? std::size_t(bytes[0] | bytes[1] << 8) : 0;
    std::size_t start = size >= 2 ? 2 : size;
    if (file_size > size - start) file_size = size - start;
    FILE *f = std::fopen("setup.dat", "wb");
    if (!f) std::abort();
    if (file_size) std::fwrite(bytes + start, 1, file_size, f);
    std::fclose(f);
    std::filesystem::remove("setup.old");

    headless_start();
    SCREEN_STATE before = screen_state();
    headless_keys(std::string(reinterpret_cast<const char *>(bytes) + start + file_size,
                              size - start - file_size));
    headless_on_idle_key(check_brackets);
    std::memset(&printer_info, 0, sizeof printer_info);
    edit_printer();
    headless_on_idle_key(nullptr);
    check_texts(&printer_info, SETUP_TEXTS);
    if (std::memcmp(screen_state().cells, before.cells, 24 * sizeof before.cells[0]) != 0)
        fuzz_fail("leaving did not give back the screen");

    std::filesystem::current_path(previous);
    return 0;
}
