// Key streams into every field editor and the file-name prompt. Each field
// lies between guard bytes; after every key the guards must be whole and the
// field must still hold its terminator.
//
// Input: one byte chooses the editor, one the edit flag, one the length of
// the starting text, then that text, then the keys (one code a byte; raw
// keyboard bytes for the prompt).
#include "term/headless.h"
#include "ui/edit.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char *const CHECK_LIST[] = {" ", "\xFB"};
const char *const ON_OFF_LIST[] = {"ON ", "OFF"};
const char *const BAUD_LIST[] = {"1200", "2400"};
const char *const LOGIC_LIST[] = {"NORMAL  ", "INVERTED"};
const char *const BEEP_LIST[] = {"TEST  ", "NORMAL"};
const char *const ALARM_LIST[] = {"10", "20"};
const char *const SPEED_LIST[] = {" 300", "1200", "2400", "9600"};
const char *const PORT_LIST[] = {"COM1", "COM2", "LPT1", "LPT2"};
const char FILE_NAME_CHARACTERS[] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_\\1234567890";

struct TARGET {
    int width; // characters the field holds, without the terminator
    void (*edit)(int8u *edit, char *text, int8u key);
};

#define LIST(name)                                                                                 \
    [](int8u *, char *t, int8u k) { scroll_list(t, k, name, sizeof name / sizeof *name); }

const TARGET TARGETS[] = {
    {7, [](int8u *e, char *t, int8u k) { edit_number(e, t, k, 8, 2097151, "%07ld"); }},
    {5, [](int8u *e, char *t, int8u k) { edit_number(e, t, k, 0, 99999, "%05ld"); }},
    {4, [](int8u *e, char *t, int8u k) { edit_hex(e, t, k, 0, 0xFFFF, "%04lX"); }},
    {2, [](int8u *e, char *t, int8u k) { edit_hex(e, t, k, 8, 0xFF, "%02lX"); }},
    {8, [](int8u *e, char *t, int8u k) { edit_frequency(e, t, k); }},
    {1, [](int8u *, char *t, int8u k) { edit_yn(t, k); }},
    {3, [](int8u *, char *t, int8u k) { toggle_on_off(t, k); }},
    {4, [](int8u *, char *t, int8u k) { toggle_io_port(t, k); }},
    {8, [](int8u *, char *t, int8u k) { toggle_prtr_model(t, k); }},
    {1, LIST(CHECK_LIST)},
    {3, LIST(ON_OFF_LIST)},
    {4, LIST(BAUD_LIST)},
    {8, LIST(LOGIC_LIST)},
    {6, LIST(BEEP_LIST)},
    {2, LIST(ALARM_LIST)},
    {4, LIST(SPEED_LIST)},
    {4, LIST(PORT_LIST)},
    {12, [](int8u *e, char *t, int8u k) { edit_text(e, t, k, 12, PAGER_MESSAGE_CHARACTERS, 1); }},
    {8, [](int8u *e, char *t, int8u k) { edit_text(e, t, k, 8, PAGER_MESSAGE_CHARACTERS, 1); }},
    {1, [](int8u *e, char *t, int8u k) { edit_text(e, t, k, 1, USER_MSG_CODE_CHARACTERS, 1); }},
    {40, [](int8u *e, char *t, int8u k) { edit_text(e, t, k, 40, FILE_NAME_CHARACTERS, 0); }},
};
const int TARGET_COUNT = sizeof TARGETS / sizeof *TARGETS;
const int PROMPT_WIDTH = 40; // the file-name prompt, after the editors

const int GUARD = 16;
const unsigned char GUARD_BYTE = 0xA5;

void check(const unsigned char *bytes, int width) {
    for (int i = 0; i < GUARD; ++i)
        if (bytes[i] != GUARD_BYTE || bytes[GUARD + width + 1 + i] != GUARD_BYTE) {
            std::fprintf(stderr, "written past a field of %d characters\n", width);
            std::abort();
        }
    if (!std::memchr(bytes + GUARD, 0, width + 1)) {
        std::fprintf(stderr, "field of %d characters lost its terminator\n", width);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3) return 0;
    headless_start();
    int choice = data[0] % (TARGET_COUNT + 1);
    int8u edit = data[1] & 1;
    int width = choice < TARGET_COUNT ? TARGETS[choice].width : PROMPT_WIDTH;
    std::size_t length = std::min<std::size_t>(data[2] % (width + 1), size - 3);
    data += 3;
    size -= 3;

    unsigned char bytes[GUARD + 64 + GUARD];
    std::memset(bytes, GUARD_BYTE, sizeof bytes);
    char *field = reinterpret_cast<char *>(bytes + GUARD);
    std::memset(field, 0, width + 1);
    std::memcpy(field, data, length);
    data += length;
    size -= length;

    if (choice == TARGET_COUNT) {
        headless_keys(std::string(reinterpret_cast<const char *>(data), size));
        get_file_name(field);
        check(bytes, width);
        return 0;
    }
    for (std::size_t i = 0; i < size; ++i) {
        TARGETS[choice].edit(&edit, field, data[i]);
        check(bytes, width);
    }
    return 0;
}
