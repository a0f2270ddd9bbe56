// Key streams into the editor form, with load, save, read and program on the
// built-in programmer and the manual clock. At every wait for a key, every
// field of the form, the record and the file name must hold their terminator
// within their widths, and the frame cells a digit 0 to 7.
//
// Input: one byte of settings (bit 0: a setup of another operator; bit 1: the
// record file comes from the input; bits 2 and 3: a fault of the programmer),
// with bit 1 one byte of length and that many bytes of record file, then the
// keys: bytes 0xF0 to 0xFF are extended keys, any other byte goes to the
// keyboard as it is.
#include "image/vem.h"
#include "pager/edit.h"
#include "pc/machine.h"
#include "records/pager_info.h"
#include "records/printer_info.h"
#include "sim/line.h"
#include "term/headless.h"
#include "tests/support/record_texts.h"
#include "ui/utils.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Widths of the form's fields 0 to 52, terminator not counted.
const int FIELD_WIDTHS[53] = {5, 8, 12, 12, 12, 8, 8, 8, 8, 8, 7, 1, 3, 3, 3, 3, 7, 1,
                              3, 3, 3,  3,  7,  1, 3, 3, 3, 3, 7, 1, 3, 3, 3, 3, 7, 1,
                              3, 3, 3,  3,  7,  1, 3, 3, 3, 3, 3, 3, 4, 6, 8, 2, 1};

// Scan codes of the extended keys 0xF0 to 0xFF stand for: F1 to F7, the
// arrows, PgUp, PgDn, Home, End, Insert and Delete.
const int8u SCANS[16] = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x48,
                         0x50, 0x4B, 0x4D, 0x49, 0x51, 0x47, 0x4F, 0x52};

bool terminated(const char *text, std::size_t width) {
    return std::memchr(text, 0, width) != nullptr;
}

void check() {
    for (int f = 0; f < 53; ++f)
        if (!terminated(EDIT_FORM_LINES[f].text, std::size_t(FIELD_WIDTHS[f]) + 1))
            fuzz_fail("a field lost its terminator");
    for (int i = 70; i < 76; ++i) {
        const char *cell = EDIT_FORM_LINES[i].text;
        if (cell[1] != 0 || cell[0] < '0' || cell[0] > '7')
            fuzz_fail("a frame cell holds no frame number");
    }
    check_texts(&pager_info, PAGER_TEXTS);
    if (std::strlen(file_name) > 40) fuzz_fail("a file name longer than the prompt takes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    static bool ready = [] {
        for (int n = 1; n <= 4; ++n)
            setenv(("NORVAK_COM" + std::to_string(n)).c_str(), "sim", 1);
        return true;
    }();
    (void)ready;
    if (size == 0) return 0;
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(fuzz_folder());
    std::filesystem::remove_all("data");
    std::filesystem::create_directory("data");

    headless_start();
    machine_reset();
    sim_reset();
    int8u settings = bytes[0];
    ++bytes, --size;
    std::memset(&printer_info, 0, sizeof printer_info);
    std::strcpy(printer_info.security_code, settings & 1 ? "11111" : "58316");
    std::strcpy(printer_info.io_port, "COM1");
    if ((settings & 2) && size > 0) {
        std::size_t length = std::min<std::size_t>(bytes[0], size - 1);
        if (FILE *f = std::fopen("data/default.dat", "wb")) {
            std::fwrite(bytes + 1, 1, length, f);
            std::fclose(f);
        }
        bytes += 1 + length;
        size -= 1 + length;
    }
    PROGRAMMER &pager = sim_programmer(0);
    switch ((settings >> 2) & 3) {
    case 1: pager.faults.silent = true; break;
    case 2: pager.faults.stop_after = 50; break;
    case 3: pager.faults.bad_read_checksum = true; break;
    }

    std::memset(&pager_info, 0, sizeof pager_info);
    std::memset(data, 0, sizeof data);
    std::strcpy(file_name, "default");
    read_pager(file_name);

    // One key at each wait, so every key is followed by a check.
    std::size_t next = 0;
    headless_on_idle_key([&] {
        check();
        if (next >= size) return;
        int8u b = bytes[next++];
        headless_keys(b >= 0xF0 ? pc_ext(SCANS[b - 0xF0]) : std::string(1, char(b)));
    });
    edit_pager();
    check();
    headless_on_idle_key(nullptr);

    std::filesystem::current_path(previous);
    return 0;
}
